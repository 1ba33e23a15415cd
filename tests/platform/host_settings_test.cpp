// The environment as the entry reads it once: each variable, its default,
// and the empty value that counts as none.

#include "platform/host_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

struct SettingsCase {
  const char* name;
  std::map<std::string, std::string> environment;
  const char* com1Device;
  const char* com2Device;
  ColorDepth colorDepth;
  CallerTerminal callerTerminal = CallerTerminal::cp437;
  const char* terminalType = "";
  int nodeNumber = 0;
  std::vector<std::string> warnings = {};
  bool askCallerTerminal = false;
};

// GoogleTest finds this by the type's namespace and uses it in its messages; otherwise it would
// print the case as raw bytes.
void PrintTo(const SettingsCase& c, std::ostream* out) { *out << c.name; }

class HostSettingsFromEnvironment : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(HostSettingsFromEnvironment, GiveTheDevicesTheColourDepthAndTheTerminals) {
  const SettingsCase& c = GetParam();
  const HostSettings settings =
      ReadHostSettings([&c](const std::string& name) -> std::optional<std::string> {
        const auto found = c.environment.find(name);
        if (found == c.environment.end()) return std::nullopt;
        return found->second;
      });
  EXPECT_EQ(settings.com1Device, c.com1Device);
  EXPECT_EQ(settings.com2Device, c.com2Device);
  EXPECT_EQ(settings.PortDevice(1), c.com1Device);
  EXPECT_EQ(settings.PortDevice(2), c.com2Device);
  EXPECT_EQ(settings.colorDepth, c.colorDepth);
  EXPECT_EQ(settings.callerTerminal, c.callerTerminal);
  EXPECT_EQ(settings.terminalType, c.terminalType);
  EXPECT_EQ(settings.nodeNumber, c.nodeNumber);
  EXPECT_EQ(settings.warnings, c.warnings);
  EXPECT_EQ(settings.askCallerTerminal, c.askCallerTerminal);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, HostSettingsFromEnvironment,
    ::testing::Values(
        SettingsCase{"NothingSet", {}, "/dev/ttyS0", "/dev/ttyS1", ColorDepth::standard},
        SettingsCase{"EmptyCountsAsUnset",
                     {{"ZELPHORIA_COM1", ""}, {"ZELPHORIA_COM2", ""}, {"COLORTERM", ""}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard},
        SettingsCase{"ComTwoOnAnAdapter",
                     {{"ZELPHORIA_COM2", "/dev/ttyUSB0"}},
                     "/dev/ttyS0",
                     "/dev/ttyUSB0",
                     ColorDepth::standard},
        SettingsCase{"BothPortsElsewhere",
                     {{"ZELPHORIA_COM1", "/dev/pts/7"}, {"ZELPHORIA_COM2", "/dev/tty"}},
                     "/dev/pts/7",
                     "/dev/tty",
                     ColorDepth::standard},
        SettingsCase{"Truecolor",
                     {{"COLORTERM", "truecolor"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::trueColor},
        SettingsCase{"TwentyFourBit",
                     {{"COLORTERM", "24bit"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::trueColor},
        SettingsCase{"OtherColourWords",
                     {{"COLORTERM", "yes"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard},
        SettingsCase{"Utf8Caller",
                     {{"ZELPHORIA_CALLER_TERMINAL", "utf8"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::utf8},
        SettingsCase{"Utf8CallerAsABoardSpellsIt",
                     {{"ZELPHORIA_CALLER_TERMINAL", "UTF-8"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::utf8},
        SettingsCase{"PlainAsciiCallerAsABoardSpellsIt",
                     {{"ZELPHORIA_CALLER_TERMINAL", "US-ASCII"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::ascii},
        SettingsCase{"UnknownCallerTerminal",
                     {{"ZELPHORIA_CALLER_TERMINAL", "vt52"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::cp437,
                     "",
                     0,
                     {"ZELPHORIA_CALLER_TERMINAL: \"vt52\" is not known (auto, cp437, utf8 or "
                      "ascii); it is ignored"}},
        SettingsCase{"AskTheCallersTerminal",
                     {{"ZELPHORIA_CALLER_TERMINAL", "auto"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::cp437,
                     "",
                     0,
                     {},
                     true},
        SettingsCase{"TerminalType",
                     {{"TERM", "xterm-256color"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::cp437,
                     "xterm-256color"},
        SettingsCase{"BoardsNodeNumber",
                     {{"SBBSNNUM", "12"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard,
                     CallerTerminal::cp437,
                     "",
                     12},
        SettingsCase{"NodeNumberOfWords",
                     {{"SBBSNNUM", "3a"}},
                     "/dev/ttyS0",
                     "/dev/ttyS1",
                     ColorDepth::standard}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
