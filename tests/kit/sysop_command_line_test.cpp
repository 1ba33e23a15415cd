#include "kit/sysop_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

using Command = SysopCommandLine::Command;

struct SysopCommandCase {
  const char* name;
  std::vector<std::string> arguments;
  Command command;
  std::string directory = {};  // empty: none
  int adNumber = 0;
  bool json = false;
  std::vector<std::string> lockedCommand = {};
  std::string logFile = {};
};

class SysopCommandArguments : public ::testing::TestWithParam<SysopCommandCase> {};

TEST_P(SysopCommandArguments, GiveTheCommandAndItsDirectory) {
  const SysopCommandCase& line = GetParam();
  const auto parsed = ParseSysopCommandLine(line.arguments);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->command, line.command) << parsed->refusal;
  EXPECT_EQ(parsed->dataDirectory.value_or(""), line.directory);
  EXPECT_EQ(parsed->adNumber, line.adNumber);
  EXPECT_EQ(parsed->json, line.json);
  EXPECT_EQ(parsed->lockedCommand, line.lockedCommand);
  EXPECT_EQ(parsed->logFile.value_or(""), line.logFile);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SysopCommandArguments,
    ::testing::Values(
        SysopCommandCase{"List", {"--list"}, Command::listAds},
        SysopCommandCase{"ListAsJsonInADirectory",
                         {"--json", "--list", "--dir", "/bbs/zelphoria"},
                         Command::listAds,
                         "/bbs/zelphoria",
                         0,
                         true},
        SysopCommandCase{
            "Remove", {"--dir=/bbs", "--remove", "203"}, Command::removeAd, "/bbs", 203},
        SysopCommandCase{"RemoveWithEquals", {"--remove=850"}, Command::removeAd, "", 850},
        SysopCommandCase{"PurgeLogged",
                         {"--purge", "--log", "/var/log/z.log"},
                         Command::purgeAds,
                         "",
                         0,
                         false,
                         {},
                         "/var/log/z.log"},
        SysopCommandCase{"Check", {"--check"}, Command::checkFiles},
        // Everything after --with-lock is the command's, its options too.
        SysopCommandCase{"WithLock",
                         {"--dir", "d", "--with-lock", "cp", "--list", "zelpa.dat", "/backup/"},
                         Command::holdLock,
                         "d",
                         0,
                         false,
                         {"cp", "--list", "zelpa.dat", "/backup/"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct BoardCase {
  const char* name;
  std::vector<std::string> arguments;
  Command command;
  Board board;
  std::string directory = {};
};

class BoardArguments : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BoardArguments, GiveTheBoardAndItsDirectory) {
  const auto parsed = ParseSysopCommandLine(GetParam().arguments);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->command, GetParam().command) << parsed->refusal;
  if (GetParam().command != Command::listBoards) {
    EXPECT_EQ(parsed->board, GetParam().board);
  }
  EXPECT_EQ(parsed->dataDirectory.value_or(""), GetParam().directory);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BoardArguments,
    ::testing::Values(
        BoardCase{"AnyCase", {"--board", "WWIV"}, Command::showBoardEntry, Board::wwiv},
        BoardCase{"InADirectory",
                  {"--dir", "/bbs/zelphoria", "--board=vision3"},
                  Command::showBoardEntry,
                  Board::vision3,
                  "/bbs/zelphoria"},
        BoardCase{"List", {"--board", "List"}, Command::listBoards, Board::synchronet},
        BoardCase{"File", {"--board-file", "enigma"}, Command::showBoardFile, Board::enigma}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string refusal;
};

class BadSysopCommands : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(BadSysopCommands, AreRefused) {
  const auto parsed = ParseSysopCommandLine(GetParam().arguments);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->command, Command::refuse);
  EXPECT_EQ(parsed->refusal, GetParam().refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadSysopCommands,
    ::testing::Values(
        RefusedCase{"TwoCommands", {"--list", "--purge"}, "one sysop's command at most"},
        RefusedCase{
            "RemoveWithoutNumber", {"--remove"}, "--remove needs the number of an ad, such as 203"},
        RefusedCase{
            "RemoveAWord", {"--remove", "all"}, "--remove needs the number of an ad, such as 203"},
        RefusedCase{"WithLockAlone", {"--with-lock"}, "--with-lock needs a command to run"},
        RefusedCase{"JsonWithoutList", {"--purge", "--json"}, "--json goes with --list"},
        RefusedCase{"JsonAlone", {"--json", "DOOR32.SYS"}, "--json goes with --list"},
        RefusedCase{"DirForTheDoor",
                    {"--dir", "d"},
                    "--dir goes with --list, --remove, --purge, --check, --with-lock, --board or "
                    "--board-file"},
        // The door's own mistakes come first when no sysop's command is given.
        RefusedCase{"DirWithTwoConnections",
                    {"--dir", "d", "--stdio", "--socket", "3"},
                    "one of --stdio, --socket, --line and --connect at most"},
        RefusedCase{"DirWithoutPath", {"--list", "--dir"}, "--dir needs a path"},
        RefusedCase{"DirTwice", {"--dir", "a", "--list", "--dir=b"}, "--dir given twice"},
        RefusedCase{"WithTheCallersConnection",
                    {"--list", "--telnet"},
                    "the caller's connection goes with no sysop's command"},
        RefusedCase{"WithTwoConnections",
                    {"--check", "--stdio", "--socket", "3"},
                    "the caller's connection goes with no sysop's command"},
        RefusedCase{
            "ADropFileToo", {"--list", "DOOR32.SYS"}, "a drop file goes with no sysop's command"},
        RefusedCase{"SysopLevelToo",
                    {"--check", "--sysop-level=9"},
                    "--sysop-level goes with no sysop's command"},
        // After a word of the sysop's, a bad door word is refused as the door
        // refuses it.
        RefusedCase{"ABadDoorWordAfterIt",
                    {"--purge", "--socket", "x"},
                    "--socket needs a descriptor number, such as 3"},
        RefusedCase{"AnUnknownOption", {"--check", "--frob"}, "no option --frob"},
        RefusedCase{"Help", {"--list", "--help"}, "--help takes no other argument"},
        RefusedCase{"AnUnknownBoard",
                    {"--board", "pcboard"},
                    "--board takes synchronet, mystic, enigma, wwiv, maximus, magicka, "
                    "talisman, vision3 or list"},
        RefusedCase{"BoardWithoutName",
                    {"--board"},
                    "--board takes synchronet, mystic, enigma, wwiv, maximus, magicka, "
                    "talisman, vision3 or list"},
        RefusedCase{"BoardFileOfABoardWithout",
                    {"--board-file", "wwiv"},
                    "--board-file takes synchronet or enigma"},
        RefusedCase{"BoardAndList", {"--board", "wwiv", "--list"}, "one sysop's command at most"},
        RefusedCase{"ListAndBoard", {"--list", "--board", "wwiv"}, "one sysop's command at most"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines without a word of the sysop's are the door's, its refusals too.
TEST(SysopCommandLine, LeavesTheDoorsLinesToTheDoor) {
  const std::vector<std::vector<std::string>> doorLines = {
      {},
      {"DOOR32.SYS"},
      {"--log=door.log", "--stdio"},
      {"--help"},
      {"--version"},
      {"--log", "a", "--log", "b"},
      // Refused before the sysop's word: the door says what is wrong.
      {"--socket", "x", "--list"},
      // The value of a door's option is no sysop's word.
      {"--line", "--list"},
  };
  for (const auto& words : doorLines) {
    EXPECT_FALSE(ParseSysopCommandLine(words).has_value()) << ::testing::PrintToString(words);
  }
}

// The usage goes to a board's log and to a terminal of 80 columns, with
// room for a margin.
TEST(UsageText, NoLineIsWiderThan75Columns) {
  std::istringstream lines(UsageText());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 75u) << line;
}

}  // namespace
}  // namespace zelphoria::testing
