// Which source a run's setting comes from: the command line over the
// settings file, the file over the environment.

#include "kit/run_settings.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

// What a run goes by; the defaults are a run that nothing names a setting for.
struct Outcome {
  CallerTerminal terminal = CallerTerminal::cp437;
  bool asks = false;
  bool terminalNamed = false;
  std::string log = {};
  std::string com1 = "/dev/ttyS0";
  std::string com2 = "/dev/ttyS1";
  std::optional<int> sysopLevel = {};
  bool telnet = false;
  bool keysUtf8 = false;
};

struct PrecedenceCase {
  const char* name;
  std::map<std::string, std::string> environment;
  DoorSettings file;
  std::vector<std::string> commandLine;
  Outcome outcome;
};

void PrintTo(const PrecedenceCase& precedence, std::ostream* out) { *out << precedence.name; }

class SettingsPrecedence : public ::testing::TestWithParam<PrecedenceCase> {};

TEST_P(SettingsPrecedence, CommandLineOverFileOverEnvironment) {
  const PrecedenceCase& given = GetParam();
  const HostSettings environment =
      ReadHostSettings([&given](const std::string& name) -> std::optional<std::string> {
        const auto found = given.environment.find(name);
        if (found == given.environment.end()) return std::nullopt;
        return found->second;
      });
  const CommandLine commandLine = ParseCommandLine(given.commandLine);
  ASSERT_EQ(commandLine.refusal, "");

  const RunSettings run = CombineSettings(environment, given.file, commandLine);
  const Outcome& expected = given.outcome;
  EXPECT_EQ(run.host.callerTerminal, expected.terminal);
  EXPECT_EQ(run.host.askCallerTerminal, expected.asks);
  EXPECT_EQ(run.host.callerTerminalNamed, expected.terminalNamed);
  EXPECT_EQ(run.host.logFile, expected.log);
  EXPECT_EQ(run.host.com1Device, expected.com1);
  EXPECT_EQ(run.host.com2Device, expected.com2);
  EXPECT_EQ(run.sysopLevel, expected.sysopLevel);
  EXPECT_EQ(run.host.telnet, expected.telnet);
  EXPECT_EQ(run.host.callerKeysUtf8, expected.keysUtf8);
}

const std::map<std::string, std::string> everyVariable = {{"ZELPHORIA_CALLER_TERMINAL", "utf8"},
                                                          {"ZELPHORIA_LOG", "/env.log"},
                                                          {"ZELPHORIA_COM1", "/dev/env1"},
                                                          {"ZELPHORIA_COM2", "/dev/env2"}};

const DoorSettings everySetting = {.callerTerminal = CallerTerminal::ascii,
                                   .callerKeys = CallerTerminal::utf8,
                                   .sysopLevel = 255,
                                   .logFile = "/file.log",
                                   .telnet = true,
                                   .com1Device = "/dev/file1",
                                   .com2Device = "/dev/file2"};

INSTANTIATE_TEST_SUITE_P(
    Sources, SettingsPrecedence,
    ::testing::Values(
        PrecedenceCase{"Nothing", {}, {}, {}, {}},
        PrecedenceCase{"TheEnvironmentAlone",
                       everyVariable,
                       {},
                       {},
                       {.terminal = CallerTerminal::utf8,
                        .terminalNamed = true,
                        .log = "/env.log",
                        .com1 = "/dev/env1",
                        .com2 = "/dev/env2"}},
        PrecedenceCase{"TheFileOverTheEnvironment",
                       everyVariable,
                       everySetting,
                       {},
                       {.terminal = CallerTerminal::ascii,
                        .terminalNamed = true,
                        .log = "/file.log",
                        .com1 = "/dev/file1",
                        .com2 = "/dev/file2",
                        .sysopLevel = 255,
                        .telnet = true,
                        .keysUtf8 = true}},
        // A device the file leaves out is still the environment's.
        PrecedenceCase{"TheFilesOneDevice",
                       everyVariable,
                       {.com2Device = "/dev/file2"},
                       {},
                       {.terminal = CallerTerminal::utf8,
                        .terminalNamed = true,
                        .log = "/env.log",
                        .com1 = "/dev/env1",
                        .com2 = "/dev/file2"}},
        PrecedenceCase{"TheCommandLineOverBoth",
                       everyVariable,
                       everySetting,
                       {"--caller-terminal", "cp437", "--caller-keys", "cp437", "--sysop-level",
                        "90", "--log", "/line.log", "--line", "/dev/line"},
                       {.terminal = CallerTerminal::cp437,
                        .terminalNamed = true,
                        .log = "/line.log",
                        .com1 = "/dev/line",
                        .com2 = "/dev/line",
                        .sysopLevel = 90,
                        .telnet = true}},
        PrecedenceCase{"TheFilesAutoOverTheEnvironment",
                       everyVariable,
                       {.callerTerminal = CallerTerminal::cp437, .askCallerTerminal = true},
                       {},
                       {.asks = true,
                        .terminalNamed = true,
                        .log = "/env.log",
                        .com1 = "/dev/env1",
                        .com2 = "/dev/env2"}},
        PrecedenceCase{"TheCommandLinesTerminalOverTheFilesAuto",
                       {},
                       {.callerTerminal = CallerTerminal::cp437, .askCallerTerminal = true},
                       {"--caller-terminal", "utf8"},
                       {.terminal = CallerTerminal::utf8, .terminalNamed = true}},
        PrecedenceCase{"TheCommandLinesAutoOverTheFile",
                       {},
                       {.callerTerminal = CallerTerminal::ascii},
                       {"--caller-terminal", "auto"},
                       {.asks = true, .terminalNamed = true}},
        // --telnet has no "no": without it the file's word stands.
        PrecedenceCase{"TelnetOnTheCommandLineOverTheFilesNo",
                       {},
                       {.telnet = false},
                       {"--telnet"},
                       {.telnet = true}},
        PrecedenceCase{"TheFilesNoTelnet", {}, {.telnet = false}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
