#include "door/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

using Action = CommandLine::Action;

// One command line and what it must parse to. The name becomes part of the test's name, so it must
// be unique in its suite and use only characters that GoogleTest accepts there.
struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  Action action;
  std::string dropFile;  // empty: none
  // Kept optional because a level of 0 is a real choice: "--sysop-level 0" must give 0, while a
  // line without the option must give no value.
  std::optional<int> sysopLevel = {};
};

class CommandLineArguments : public ::testing::TestWithParam<ArgumentsCase> {};

// Every field is compared for refused rows too. TwoDropFiles therefore expects no drop file, and
// SysopLevelTwice no level, although the parser met a good value before the word it refused.
TEST_P(CommandLineArguments, GiveTheActionAndTheDropFile) {
  const ArgumentsCase& line = GetParam();
  const CommandLine parsed = ParseCommandLine(line.arguments);
  EXPECT_EQ(parsed.action, line.action);
  // Folds an absent drop file into the empty string so that one comparison serves both kinds of
  // row. An empty name can't hide behind this, because the AnEmptyName row expects a refusal.
  EXPECT_EQ(parsed.dropFile.value_or(""), line.dropFile);
  EXPECT_EQ(parsed.sysopLevel, line.sysopLevel);
  // Checks both directions: a refusal must carry a reason, and an accepted line must leave the
  // reason empty.
  EXPECT_EQ(parsed.refusal.empty(), line.action != Action::refuse);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineArguments,
    ::testing::Values(
        ArgumentsCase{"None", {}, Action::runDoor, ""},
        ArgumentsCase{"ANodesDropFile",
                      {"/bbs/node3/DORINFO1.DEF"},
                      Action::runDoor,
                      "/bbs/node3/DORINFO1.DEF"},
        ArgumentsCase{"AnyName", {"nodes/dorinfo3.def"}, Action::runDoor, "nodes/dorinfo3.def"},
        ArgumentsCase{"Help", {"--help"}, Action::showHelp, ""},
        ArgumentsCase{"Version", {"--version"}, Action::showVersion, ""},
        ArgumentsCase{"AnotherOption", {"-h"}, Action::refuse, ""},
        ArgumentsCase{"ALoneDash", {"-"}, Action::refuse, ""},
        ArgumentsCase{"AnEmptyName", {""}, Action::refuse, ""},
        ArgumentsCase{"TwoDropFiles", {"DORINFO1.DEF", "DORINFO2.DEF"}, Action::refuse, ""},
        ArgumentsCase{"HelpAndMore", {"--help", "x"}, Action::refuse, ""},
        ArgumentsCase{"ADirectory", {"/bbs/node3/"}, Action::runDoor, "/bbs/node3/"},
        ArgumentsCase{"SysopLevelBeforeTheDropFile",
                      {"--sysop-level", "90", "DOOR32.SYS"},
                      Action::runDoor,
                      "DOOR32.SYS",
                      90},
        ArgumentsCase{"SysopLevelAfterIt",
                      {"/bbs/node1", "--sysop-level=255"},
                      Action::runDoor,
                      "/bbs/node1",
                      255},
        ArgumentsCase{"SysopLevelAlone", {"--sysop-level", "0"}, Action::runDoor, "", 0},
        ArgumentsCase{"SysopLevelWithoutLevel", {"--sysop-level"}, Action::refuse, ""},
        ArgumentsCase{"SysopLevelOfWords", {"--sysop-level", "high"}, Action::refuse, ""},
        ArgumentsCase{"NegativeSysopLevel", {"--sysop-level=-1"}, Action::refuse, ""},
        ArgumentsCase{"HugeSysopLevel", {"--sysop-level=99999999999"}, Action::refuse, ""},
        ArgumentsCase{
            "SysopLevelTwice", {"--sysop-level=90", "--sysop-level=100"}, Action::refuse, ""},
        ArgumentsCase{"SysopLevelAndHelp", {"--sysop-level=90", "--help"}, Action::refuse, ""},
        ArgumentsCase{"LogTwice", {"--log", "a", "--log", "b"}, Action::refuse, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, TakesTheDoorsLog) {
  EXPECT_EQ(ParseCommandLine({"--log=door.log", "DOOR32.SYS"}).logFile, "door.log");
}

}  // namespace
}  // namespace zelphoria::testing
