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
  std::optional<ConnectRequest> connect = {};
  std::optional<CallerTerminal> terminal = {};
  std::optional<CallerTerminal> keys = {};
  std::string dropFile = {};
  bool ask = false;  // --caller-terminal auto

  // Compares all members, so a row also fails when an option sets something it should not, such as
  // --socket turning telnet on. A new member is included without further work here.
  bool operator==(const Connection&) const = default;
};

Connection ConnectionOf(const CommandLine& parsed) {
  return {parsed.standardStreams,  parsed.socketDescriptor,
          parsed.telnet,           parsed.lineDevice.value_or(""),
          parsed.connectTo,        parsed.callerTerminal,
          parsed.callerKeys,       parsed.dropFile ? parsed.dropFile->string() : "",
          parsed.askCallerTerminal};
}

// The expected connection names only the members that the options change; the rest keep the
// defaults of Connection and are checked as well.
struct ConnectionCase {
  const char* name;
  std::vector<std::string> arguments;
  Connection connection;
};

class ConnectionOptions : public ::testing::TestWithParam<ConnectionCase> {};

// Each row must start the door, even without a drop file, as in the Socket row.
TEST_P(ConnectionOptions, SayWhereTheCallerIs) {
  const CommandLine parsed = ParseCommandLine(GetParam().arguments);
  // Stops here on a refusal and prints the parser's reason, since comparing the fields of a
  // refused line would only add noise.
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
        // A board that listens names its port, on this machine by default.
        ConnectionCase{"ConnectToAPort",
                       {"--connect", "2323", "door32.sys"},
                       {.connect = ConnectRequest{"127.0.0.1", 2323}, .dropFile = "door32.sys"}},
        ConnectionCase{"ConnectToAnAddress",
                       {"--connect=10.0.0.5:65535"},
                       {.connect = ConnectRequest{"10.0.0.5", 65535}}},
        ConnectionCase{
            "ConnectToIpv6", {"--connect", "[::1]:1"}, {.connect = ConnectRequest{"::1", 1}}},
        ConnectionCase{"ConnectToLocalhost",
                       {"--telnet", "--connect", "localhost:2323"},
                       {.telnet = true, .connect = ConnectRequest{"localhost", 2323}}},
        ConnectionCase{
            "Utf8Terminal", {"--caller-terminal", "utf8"}, {.terminal = CallerTerminal::utf8}},
        ConnectionCase{
            "Cp437Terminal", {"--caller-terminal=cp437"}, {.terminal = CallerTerminal::cp437}},
        // A board's placeholder for the character set, as it is.
        ConnectionCase{
            "Utf8WithADash", {"--caller-terminal", "utf-8"}, {.terminal = CallerTerminal::utf8}},
        ConnectionCase{"AskTheTerminal",
                       {"--telnet", "--caller-terminal=Auto"},
                       {.telnet = true, .terminal = CallerTerminal::cp437, .ask = true}},
        ConnectionCase{
            "Cp437InCapitals", {"--caller-terminal=CP437"}, {.terminal = CallerTerminal::cp437}},
        ConnectionCase{
            "AsciiTerminal", {"--caller-terminal", "ascii"}, {.terminal = CallerTerminal::ascii}},
        ConnectionCase{"AsciiAsABoardSpellsIt",
                       {"--caller-terminal=us-ascii"},
                       {.terminal = CallerTerminal::ascii}},
        ConnectionCase{
            "Utf8KeysWithADash", {"--caller-keys=UTF-8"}, {.keys = CallerTerminal::utf8}},
        // Synchronet's %> for a code-page-437 caller: the keys as bytes.
        ConnectionCase{"Cp437Keys", {"--caller-keys", "cp437"}, {.keys = CallerTerminal::cp437}},
        ConnectionCase{"Utf8Keys",
                       {"--stdio", "--caller-keys", "utf8", "--sysop-level", "90"},
                       {.standardStreams = true, .keys = CallerTerminal::utf8}}),
    [](const auto& info) { return std::string(info.param.name); });

// The refusal is the whole text shown to the user, so rewording a message in the parser means
// changing the row here too.
struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string refusal;
};

class BadConnectionOptions : public ::testing::TestWithParam<RefusedCase> {};

// Compares the full message, not a part of it, so that each mistake is known to reach its own
// check.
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
        RefusedCase{"ConnectWithoutPort",
                    {"--connect"},
                    "--connect needs a port from 1 to 65535, as [HOST:]PORT"},
        RefusedCase{"ConnectToPortZero",
                    {"--connect", "0"},
                    "--connect needs a port from 1 to 65535, as [HOST:]PORT"},
        RefusedCase{"ConnectPastTheLastPort",
                    {"--connect=127.0.0.1:65536"},
                    "--connect needs a port from 1 to 65535, as [HOST:]PORT"},
        RefusedCase{"ConnectWithoutPortAfterHost",
                    {"--connect", "127.0.0.1:"},
                    "--connect needs a port from 1 to 65535, as [HOST:]PORT"},
        RefusedCase{"ConnectToAName",
                    {"--connect", "board.example.org:2323"},
                    "--connect takes an address or localhost, not \"board.example.org\" (names "
                    "are not looked up)"},
        RefusedCase{"ConnectToIpv6WithoutBrackets",
                    {"--connect", "::1:2323"},
                    "--connect: an IPv6 address goes in brackets before the port, such as "
                    "[::1]:2323"},
        RefusedCase{"ConnectToEmptyBrackets",
                    {"--connect", "[]:2323"},
                    "--connect: an IPv6 address goes in brackets before the port, such as "
                    "[::1]:2323"},
        RefusedCase{"ConnectTwice", {"--connect", "1", "--connect", "2"}, "--connect given twice"},
        RefusedCase{"ConnectAndSocket",
                    {"--socket", "3", "--connect", "2323"},
                    "one of --stdio, --socket, --line and --connect at most"},
        RefusedCase{"UnknownTerminal",
                    {"--caller-terminal", "vt52"},
                    "--caller-terminal: \"vt52\" is not known (auto, cp437, utf8 or ascii)"},
        RefusedCase{"TerminalWithoutName",
                    {"--caller-terminal"},
                    "--caller-terminal takes auto, cp437, utf8 (utf-8) or ascii (us-ascii)"},
        RefusedCase{"UnknownKeys",
                    {"--caller-keys", "cbm-ascii"},
                    "--caller-keys: \"cbm-ascii\" is not known (auto, cp437, utf8 or ascii)"},
        RefusedCase{"KeysAsked",
                    {"--caller-keys", "auto"},
                    "--caller-keys takes cp437 or utf8 (utf-8), not auto"},
        RefusedCase{
            "KeysWithoutName", {"--caller-keys"}, "--caller-keys takes cp437 or utf8 (utf-8)"},
        RefusedCase{"KeysTwice",
                    {"--caller-keys", "utf8", "--caller-keys=cp437"},
                    "--caller-keys given twice"},
        RefusedCase{"StdioTwice", {"--stdio", "--stdio"}, "--stdio given twice"},
        RefusedCase{"StdioAndSocket",
                    {"--stdio", "--socket", "3"},
                    "one of --stdio, --socket, --line and --connect at most"},
        RefusedCase{"SocketAndLine",
                    {"--socket", "3", "--line", "/dev/tty"},
                    "one of --stdio, --socket, --line and --connect at most"},
        // A board that appends its node and socket after the drop file.
        RefusedCase{"PositionalSocket",
                    {"door32.sys", "1", "4"},
                    "one drop file at most, not \"1\" as well"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
