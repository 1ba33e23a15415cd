#include "door/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

using Action = CommandLine::Action;

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  Action action;
  std::string dropFile;  // empty: none
  std::optional<int> sysopLevel = {};
};

class CommandLineArguments : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(CommandLineArguments, GiveTheActionAndTheDropFile) {
  const ArgumentsCase& line = GetParam();
  const CommandLine parsed = ParseCommandLine(line.arguments);
  EXPECT_EQ(parsed.action, line.action);
  EXPECT_EQ(parsed.dropFile.value_or(""), line.dropFile);
  EXPECT_EQ(parsed.sysopLevel, line.sysopLevel);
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
        ArgumentsCase{"SysopLevelAndHelp", {"--sysop-level=90", "--help"}, Action::refuse, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SysopCommandCase {
  const char* name;
  std::vector<std::string> arguments;
  Action action;
  std::string directory = {};  // empty: none
  int adNumber = 0;
  bool json = false;
  std::vector<std::string> lockedCommand = {};
  std::string logFile = {};
};

class SysopCommandArguments : public ::testing::TestWithParam<SysopCommandCase> {};

TEST_P(SysopCommandArguments, GiveTheCommandAndItsDirectory) {
  const SysopCommandCase& line = GetParam();
  const CommandLine parsed = ParseCommandLine(line.arguments);
  EXPECT_EQ(parsed.action, line.action) << parsed.refusal;
  EXPECT_EQ(parsed.dataDirectory.value_or(""), line.directory);
  EXPECT_EQ(parsed.adNumber, line.adNumber);
  EXPECT_EQ(parsed.json, line.json);
  EXPECT_EQ(parsed.lockedCommand, line.lockedCommand);
  EXPECT_EQ(parsed.logFile.value_or(""), line.logFile);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SysopCommandArguments,
    ::testing::Values(
        SysopCommandCase{"List", {"--list"}, Action::listAds},
        SysopCommandCase{"ListAsJsonInADirectory",
                         {"--json", "--list", "--dir", "/bbs/zelphoria"},
                         Action::listAds,
                         "/bbs/zelphoria",
                         0,
                         true},
        SysopCommandCase{
            "Remove", {"--dir=/bbs", "--remove", "203"}, Action::removeAd, "/bbs", 203},
        SysopCommandCase{"RemoveWithEquals", {"--remove=850"}, Action::removeAd, "", 850},
        SysopCommandCase{"PurgeLogged",
                         {"--purge", "--log", "/var/log/z.log"},
                         Action::purgeAds,
                         "",
                         0,
                         false,
                         {},
                         "/var/log/z.log"},
        SysopCommandCase{"Check", {"--check"}, Action::checkFiles},
        // Everything after --with-lock is the command's, its options too.
        SysopCommandCase{"WithLock",
                         {"--dir", "d", "--with-lock", "cp", "--list", "zelpa.dat", "/backup/"},
                         Action::holdLock,
                         "d",
                         0,
                         false,
                         {"cp", "--list", "zelpa.dat", "/backup/"}},
        SysopCommandCase{"DoorWithALog",
                         {"--log=door.log", "DOOR32.SYS"},
                         Action::runDoor,
                         "",
                         0,
                         false,
                         {},
                         "door.log"},
        SysopCommandCase{"TwoCommands", {"--list", "--purge"}, Action::refuse},
        SysopCommandCase{"RemoveWithoutNumber", {"--remove"}, Action::refuse},
        SysopCommandCase{"RemoveAWord", {"--remove", "all"}, Action::refuse},
        SysopCommandCase{"WithLockAlone", {"--with-lock"}, Action::refuse},
        SysopCommandCase{"JsonWithoutList", {"--purge", "--json"}, Action::refuse},
        SysopCommandCase{"DirForTheDoor", {"--dir", "d"}, Action::refuse},
        SysopCommandCase{"DirWithoutPath", {"--list", "--dir"}, Action::refuse},
        SysopCommandCase{"ADropFileToo", {"--list", "DOOR32.SYS"}, Action::refuse},
        SysopCommandCase{"SysopLevelToo", {"--check", "--sysop-level=9"}, Action::refuse},
        SysopCommandCase{"LogTwice", {"--log", "a", "--log", "b"}, Action::refuse}),
    [](const auto& info) { return std::string(info.param.name); });

// The usage goes to a board's log and to a terminal of 80 columns, with
// room for a margin.
TEST(UsageText, NoLineIsWiderThan75Columns) {
  std::istringstream lines(UsageText());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 75u) << line;
}

}  // namespace
}  // namespace zelphoria::testing
