#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "door/command_line.h"

namespace zelphoria::testing {
namespace {

// What the connection options of one command line gave.
struct Connection {
  bool standardStreams = false;
  std::optional<int> socket = {};
  bool telnet = false;
  std::string line = {};  // empty: none
  std::optional<CallerTerminal> terminal = {};
  bool keysUtf8 = false;
  std::string dropFile = {};

  bool operator==(const Connection&) const = default;
};

Connection ConnectionOf(const CommandLine& parsed) {
  return {parsed.standardStreams,
          parsed.socketDescriptor,
          parsed.telnet,
          parsed.lineDevice.value_or(""),
          parsed.callerTerminal,
          parsed.callerKeysUtf8,
          parsed.dropFile ? parsed.dropFile->string() : ""};
}

struct ConnectionCase {
  const char* name;
  std::vector<std::string> arguments;
  Connection connection;
};

class ConnectionOptions : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionOptions, SayWhereTheCallerIs) {
  const CommandLine parsed = ParseCommandLine(GetParam().arguments);
  ASSERT_EQ(parsed.action, CommandLine::Action::runDoor) << parsed.refusal;
  EXPECT_EQ(ConnectionOf(parsed), GetParam().connection);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ConnectionOptions,
    ::testing::Values(
        ConnectionCase{"Stdio",
                       {"--stdio", "door32.sys"},
                       {.standardStreams = true, .dropFile = "door32.sys"}},
        ConnectionCase{"Socket", {"--socket", "3"}, {.socket = 3}},
        ConnectionCase{"SocketWithEquals", {"--socket=0"}, {.socket = 0}},
        ConnectionCase{"TelnetSocket",
                       {"--telnet", "--socket", "4", "DOOR32.SYS"},
                       {.socket = 4, .telnet = true, .dropFile = "DOOR32.SYS"}},
        ConnectionCase{"Line", {"--line=/dev/ttyUSB0"}, {.line = "/dev/ttyUSB0"}},
        ConnectionCase{
            "Utf8Terminal", {"--caller-terminal", "utf8"}, {.terminal = CallerTerminal::utf8}},
        ConnectionCase{
            "Cp437Terminal", {"--caller-terminal=cp437"}, {.terminal = CallerTerminal::cp437}},
        // A board's placeholder for the character set, as it is.
        ConnectionCase{
            "Utf8WithADash", {"--caller-terminal", "utf-8"}, {.terminal = CallerTerminal::utf8}},
        ConnectionCase{
            "Cp437InCapitals", {"--caller-terminal=CP437"}, {.terminal = CallerTerminal::cp437}},
        ConnectionCase{
            "AsciiTerminal", {"--caller-terminal", "ascii"}, {.terminal = CallerTerminal::ascii}},
        ConnectionCase{"AsciiAsABoardSpellsIt",
                       {"--caller-terminal=us-ascii"},
                       {.terminal = CallerTerminal::ascii}},
        ConnectionCase{"Utf8KeysWithADash", {"--caller-keys=UTF-8"}, {.keysUtf8 = true}},
        ConnectionCase{"Utf8Keys",
                       {"--stdio", "--caller-keys", "utf8", "--sysop-level", "90"},
                       {.standardStreams = true, .keysUtf8 = true}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string refusal;
};

class BadConnectionOptions : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BadConnectionOptions, AreRefused) {
  const CommandLine parsed = ParseCommandLine(GetParam().arguments);
  EXPECT_EQ(parsed.action, CommandLine::Action::refuse);
  EXPECT_EQ(parsed.refusal, GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadConnectionOptions,
    ::testing::Values(
        RefusedCase{
            "SocketWithoutNumber", {"--socket"}, "--socket needs a descriptor number, such as 3"},
        RefusedCase{
            "NegativeSocket", {"--socket", "-1"}, "--socket needs a descriptor number, such as 3"},
        RefusedCase{
            "SocketNotANumber", {"--socket=x"}, "--socket needs a descriptor number, such as 3"},
        RefusedCase{"LineWithoutDevice",
                    {"--line"},
                    "--line needs a terminal device, such as /dev/ttyUSB0"},
        RefusedCase{"UnknownTerminal",
                    {"--caller-terminal", "vt52"},
                    "--caller-terminal: \"vt52\" is not known (cp437, utf8 or ascii)"},
        RefusedCase{"TerminalWithoutName",
                    {"--caller-terminal"},
                    "--caller-terminal takes cp437, utf8 (utf-8) or ascii (us-ascii)"},
        RefusedCase{"UnknownKeys", {"--caller-keys", "cp437"}, "--caller-keys takes utf8 (utf-8)"},
        RefusedCase{"StdioTwice", {"--stdio", "--stdio"}, "--stdio given twice"},
        RefusedCase{"StdioAndSocket",
                    {"--stdio", "--socket", "3"},
                    "one of --stdio, --socket and --line at most"},
        RefusedCase{"SocketAndLine",
                    {"--socket", "3", "--line", "/dev/tty"},
                    "one of --stdio, --socket and --line at most"},
        RefusedCase{"WithSysopCommand",
                    {"--list", "--telnet"},
                    "the caller's connection goes with no sysop's command"},
        // A board that appends its node and socket after the drop file.
        RefusedCase{"PositionalSocket",
                    {"door32.sys", "1", "4"},
                    "one drop file at most, not \"1\" as well"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
