// The drop files today's boards write, shaped as each writes them (names
// and their case, line ends, quirks), and the drop-file directory a board
// fills: who the caller is, on which line, and for how long.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/drop_file.h"
#include "drop_files.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

constexpr const char* password = "Pass4Joe";  // DoorSysFields' line 14

struct Expected {
  std::string portName;
  std::string userName;
  bool isSysop = false;
  bool slowBaud = false;
  std::optional<long long> securityLevel = 30;
  std::optional<int> minutesLeft = 45;
  std::optional<int> callerSocket = {};
  bool noAnsi = false;
};

// The file name is part of the case, because the reader is given files under the boards' own names
// and under names that say nothing about the format.
struct BoardCase {
  const char* name;
  const char* fileName;
  std::string bytes;
  Expected caller;
};

std::vector<BoardCase> BoardCases() {
  return {
      // Standard I/O mode: comm type 0 and no handle, lines ending in LF.
      {"SynchronetDoor32",
       "DOOR32.SYS",
       Door32File({.commType = "0",
                   .handle = "-1",
                   .software = "Synchronet BBS for Linux 3.20",
                   .securityLevel = "50",
                   .minutesLeft = "60",
                   .lineEnd = "\n"}),
       {"COM0", "Joey", false, false, 50, 60}},
      {"SynchronetDoorSys52Lines",
       "DOOR.SYS",
       DoorSysFile({.speed = "2400", .lineEnd = "\n"}),
       {"COM1", "Joey", false, true}},
      {"SynchronetDoorSys31Lines",
       "DOOR.SYS",
       DoorSysFile({.port = "COM0:", .lineCount = 31, .lineEnd = "\n"}),
       {"COM0", "Joe Caller"}},
      {"SynchronetDorinfoOfTheNode",
       "DORINFO3.DEF",
       DropFile({.lineEnd = "\n"}),
       {"COM1", "Joe Caller"}},
      {"MysticDoor32", "door32.sys", Door32File({.software = "Mystic BBS 1.12"}), {"COM1", "Joey"}},
      // The bare speed keeps the fields after it in place.
      {"EnigmaDorinfoWithABareSpeed",
       "DORINFO2.DEF",
       DropFile({.speedLine = "57600", .callerFirst = "Joe", .callerLast = "Joe"}),
       {"COM1", "Joe Joe"}},
      {"EnigmaDorinfoWithABare2400",
       "DORINFO2.DEF",
       DropFile({.speedLine = "2400"}),
       {"COM1", "Joe Caller", false, true}},
      {"EnigmaDoor32",
       "door32.sys",
       Door32File({.software = "ENiGMA 1/2 0.0.14"}),
       {"COM1", "Joey"}},
      {"OlderEnigmaDoor32WithASocketButNoHandle",
       "door32.sys",
       Door32File({.commType = "2", .handle = "-1"}),
       {"", "Joey", false, false, 30, 45, -1}},
      // Seconds in line 9, and comm type 0 whoever is on the terminal.
      {"WwivDoor32",
       "door32.sys",
       Door32File({.commType = "0",
                   .handle = "0",
                   .software = "WWIV 5.9.0",
                   .minutesLeft = "2700",
                   .lineEnd = "\n"}),
       {"COM0", "Joey", false, false, 30, std::nullopt}},
      // Blanks around the board's name: still seconds, not 20 hours.
      {"WwivDoor32WithAPaddedName",
       "door32.sys",
       Door32File({.software = "  WWIV  ", .minutesLeft = "1200", .lineEnd = "\n"}),
       {"COM1", "Joey", false, false, 30, std::nullopt}},
      // The sysop's name with a trailing blank is not the caller's.
      {"WwivDoorSys",
       "door.sys",
       DoorSysFile({.name = "Sam Sysop", .sysopName = "Sam Sysop ", .alias = "", .lineEnd = "\n"}),
       {"COM1", "Sam Sysop"}},
      {"WwivDorinfo",
       "dorinfo1.def",
       DropFile({.sysopFirst = "Sam",
                 .callerFirst = "Sam",
                 .callerLast = "Sysop",
                 .sysopLast = "Sysop "}),
       {"COM1", "Sam Sysop"}},
      {"MagickaDoor32OnTheCallersSocket",
       "door32.sys",
       Door32File({.commType = "2", .handle = "4", .software = "Magicka BBS"}),
       {"", "Joey", false, false, 30, 45, 4}},
      // The operator's name is compared with the caller's name, not the alias.
      {"MagickaDoorSysOfTheSysop",
       "door.sys",
       DoorSysFile({.name = "Sam Sysop", .alias = "Sammy"}),
       {"COM1", "Sammy", true}},
      {"MaximusDorinfoOfAOneWordAlias",
       "Dorinfo1.Def",
       DropFile({.callerFirst = "Joey", .callerLast = "NLN"}),
       {"COM1", "Joey NLN"}},
      {"MaximusDoorSys",
       "Door.Sys",
       DoorSysFile({.port = "COM2:", .speed = "2400"}),
       {"COM2", "Joey", false, true}},
      {"TalismanDoorSysWithABlankAlias",
       "door.sys",
       DoorSysFile({.alias = "   "}),
       {"COM1", "Joe Caller"}},
      {"Vision3Door32WithoutAlias",
       "DOOR32.SYS",
       Door32File({.alias = ""}),
       {"COM1", "Joe Caller"}},
      {"DoorSysUnderAnotherName", "drop.txt", DoorSysFile({}), {"COM1", "Joey"}},
      {"Door32UnderAnotherName", "node5.drop", Door32File({}), {"COM1", "Joey"}},
      {"DorinfoUnderAnotherName", "node1.def", DropFile("COM2"), {"COM2", "Joe Caller"}},
      {"ControlAndNulBytesInTheName",
       "DOOR32.SYS",
       Door32File({.alias = std::string("Jo\0e\x1b[2J\x7f", 9)}),
       {"COM1", "Jo e [2J "}},
      {"HugeName",
       "DOOR32.SYS",
       Door32File({.alias = std::string(60000, 'J')}),
       {"COM1", std::string(60000, 'J')}},
      // The board found no ANSI: the door then sends plain text.
      {"Door32WithoutAnsi",
       "door32.sys",
       Door32File({.emulation = " 0"}),
       {"COM1", "Joey", false, false, 30, 45, {}, true}},
      {"Door32WithAvatar", "door32.sys", Door32File({.emulation = "2"}), {"COM1", "Joey"}},
      {"Door32WithoutAnEmulation", "door32.sys", Door32File({.emulation = ""}), {"COM1", "Joey"}},
      {"DoorSysWithoutGraphics",
       "DOOR.SYS",
       DoorSysFile({.graphics = "ng"}),
       {"COM1", "Joey", false, false, 30, 45, {}, true}},
      {"DoorSysWith7E", "DOOR.SYS", DoorSysFile({.graphics = "7E"}), {"COM1", "Joey"}},
      // Its graphics line is not one of the fields the door reads.
      {"DorinfoOfTty", "DORINFO1.DEF", DropFile({.graphics = "0"}), {"COM1", "Joe Caller"}},
      {"NoNumbersForLevelAndTime",
       "DOOR32.SYS",
       Door32File({.securityLevel = "high", .minutesLeft = "lots"}),
       {"COM1", "Joey", false, false, std::nullopt, std::nullopt}},
  };
}

// Runs each board's file through the reader by its full path, so no search of the directory is
// involved.
class BoardDropFile : public ::testing::TestWithParam<BoardCase> {};

TEST_P(BoardDropFile, GivesTheCallerTheLineAndTheTime) {
  const BoardCase& board = GetParam();
  TempDir dir;
  dir.Write(board.fileName, board.bytes);
  const DropFileRead read = ReadDropFileAt(dir.path() / board.fileName);
  ASSERT_TRUE(read.drop.has_value()) << read.failure;
  const DropInfo& drop = *read.drop;
  const Expected& caller = board.caller;
  EXPECT_EQ(drop.portName, caller.portName);
  EXPECT_EQ(drop.localMode, caller.portName == "COM0");
  EXPECT_EQ(drop.userName, caller.userName);
  EXPECT_EQ(drop.isSysop, caller.isSysop);
  EXPECT_EQ(drop.slowBaud, caller.slowBaud);
  EXPECT_EQ(drop.securityLevel, caller.securityLevel);
  EXPECT_EQ(drop.minutesLeft, caller.minutesLeft);
  EXPECT_EQ(drop.callerSocket, caller.callerSocket);
  EXPECT_EQ(drop.noAnsi, caller.noAnsi);
  for (const std::string* kept :
       {&drop.userName, &drop.sysopName, &drop.portName, &drop.baudText}) {
    EXPECT_EQ(kept->find(password), std::string::npos) << "the password was kept";
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, BoardDropFile, ::testing::ValuesIn(BoardCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The reason is a part of the message, not all of it; the path in front of it depends on the
// temporary directory.
struct UnreadableCase {
  const char* name;
  const char* fileName;
  std::string bytes;
  std::string reason;
};

// A file named as DOOR32.SYS or DOOR.SYS is judged by that format, so its message counts lines.
// Other names get a general reason. notes.txt splits into twelve fields, enough for a DORINFO, and
// must still be refused. The seven-line DORINFO yields only ten: four from its speed line and one
// from each of the other six.
std::vector<UnreadableCase> UnreadableCases() {
  // Kept in a variable because the cut-short row needs it twice. Cutting at the last "1\r\n"
  // removes the final line and leaves ten complete ones.
  const std::string door32 = Door32File({});
  return {
      {"FitsNoFormat", "notes.txt",
       "Dear sysop,\r\nplease add\r\nmore ads, to, the, board, soon, thanks, bye, now, ok\r\n",
       "it fits no drop-file format"},
      {"BinaryBytes", "node.bin", std::string("\0\x01\x02\xff\xfe", 5), "fewer than eleven fields"},
      {"Door32CutShort", "DOOR32.SYS", door32.substr(0, door32.rfind("1\r\n")),
       "it holds 10 lines of the 11 of a DOOR32.SYS"},
      {"EmptyDoor32", "door32.sys", "", "it holds 0 lines"},
      {"Door32WithoutCommType", "DOOR32.SYS", Door32File({.commType = "telnet"}),
       "line 1 is no comm type"},
      {"DoorSysCutShort", "DOOR.SYS", DoorSysFile({.lineCount = 30}),
       "it holds 30 lines of the 31 or 52 of a DOOR.SYS"},
      {"DorinfoOfSevenLines", "DORINFO1.DEF",
       "Zelph BBS\nJohn\nSysop\nCOM1\n2400 BAUD,N,8,1\n0\nMARY\n", "fewer than eleven fields"},
  };
}

// Uses the same single-file call as the boards above, with files it must turn down.
class UnreadableDropFile : public ::testing::TestWithParam<UnreadableCase> {};

// A failure has to tell the sysop which file was at fault and why, in the form "path: reason".
TEST_P(UnreadableDropFile, GivesThePathAndTheReason) {
  const UnreadableCase& file = GetParam();
  TempDir dir;
  dir.Write(file.fileName, file.bytes);
  const DropFileRead read = ReadDropFileAt(dir.path() / file.fileName);
  EXPECT_FALSE(read.drop.has_value());
  const std::string path = (dir.path() / file.fileName).string();
  // The 2 is the length of ": ", so this checks that the message begins with exactly the path that
  // was passed in.
  EXPECT_EQ(read.failure.substr(0, path.size() + 2), path + ": ");
  EXPECT_NE(read.failure.find(file.reason), std::string::npos) << read.failure;
  EXPECT_EQ(read.failure.find(password), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableDropFile, ::testing::ValuesIn(UnreadableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

using Files = std::vector<std::pair<std::string, std::string>>;

// A directory's contents and which of its files must win. Each file carries a different caller, so
// the user name alone shows which one was read.
struct DirectoryCase {
  const char* name;
  Files files;
  // 0 means that the node is not known.
  int nodeNumber;
  std::string userName;  // empty: no drop file is read
  // Part of the expected message; used only when userName is empty.
  std::string failure = "";
};

std::vector<DirectoryCase> DirectoryCases() {
  const Files wwiv = {
      {"chain.txt", "1\nJoe\n"},
      {"dorinfo1.def", DropFile({.callerFirst = "Dora", .callerLast = "Info"})},
      {"door.sys", DoorSysFile({.alias = "Dee Sys", .lineEnd = "\n"})},
      {"door32.sys", Door32File({.software = "WWIV", .alias = "Dee ThirtyTwo", .lineEnd = "\n"})},
      {"pcboard.sys", std::string(128, '\0')},
      {"callinfo.bbs", "Joe Caller\n"},
  };
  const Files maximus = {
      {"Dorinfo1.Def", DropFile({.callerFirst = "Dora", .callerLast = "Info"})},
      {"Door.Sys", DoorSysFile({.alias = "Dee Sys"})},
      {"Chain.Txt", "1\r\n"},
      {"door32.sys", Door32File({.alias = "Dee ThirtyTwo"})},
  };
  const Files twoNodes = {
      {"DORINFO1.DEF", DropFile({.callerFirst = "First", .callerLast = "Node"})},
      {"DORINFO3.DEF", DropFile({.callerFirst = "Third", .callerLast = "Node"})},
  };
  const Files nodes = {
      twoNodes[0],
      {"DORINFO9.DEF", DropFile({.callerFirst = "Node", .callerLast = "Nine"})},
      {"DORINFO0.DEF", DropFile({.callerFirst = "Node", .callerLast = "Ten"})},
      {"DORINFO10.DEF", DropFile({.callerFirst = "Not", .callerLast = "Written"})},
      {"dorinfoa.def", DropFile({.callerFirst = "Node", .callerLast = "Eleven"})},
      {"DORINFOZ.DEF", DropFile({.callerFirst = "Node", .callerLast = "ThirtySix"})},
      {"DORINFO37.DEF", DropFile({.callerFirst = "Not", .callerLast = "Written"})},
  };
  return {
      {"WwivWritesEveryFormat", wwiv, 0, "Dee ThirtyTwo"},
      {"MaximusInMixedCase", maximus, 0, "Dee ThirtyTwo"},
      {"DoorSysBeforeDorinfo",
       {{"DORINFO1.DEF", DropFile("COM1")}, {"DOOR.SYS", DoorSysFile({.alias = "Dee Sys"})}},
       3,
       "Dee Sys"},
      {"TheNodesOwnDorinfo", twoNodes, 3, "Third Node"},
      {"DorinfoOneWithoutANodeNumber", twoNodes, 0, "First Node"},
      {"DorinfoOneWhenTheNodesOwnIsMissing", {twoNodes[0]}, 2, "First Node"},
      // The first one found is the board's choice, even when it cannot be read.
      {"AnUnreadableFirstChoice",
       {{"DOOR32.SYS", "0\r\n"}, {"DORINFO1.DEF", DropFile("COM1")}},
       0,
       "",
       "DOOR32.SYS: it holds 1 lines"},
      // One character a node: 1 to 9, 0 for node 10, A to Z for 11 to 36.
      {"NodeNineOfOneDigit", nodes, 9, "Node Nine"},
      {"NodeTenAsZero", nodes, 10, "Node Ten"},
      {"NodeElevenAsA", nodes, 11, "Node Eleven"},
      {"NodeThirtySixAsZ", nodes, 36, "Node ThirtySix"},
      {"PastNodeThirtySixOnlyDorinfoOne", nodes, 37, "First Node"},
      {"NoDropFile",
       {{"chain.txt", "1\n"}},
       3,
       "",
       ": no drop file in it (looked for DOOR32.SYS, DOOR.SYS, DORINFO3.DEF or DORINFO1.DEF, in "
       "any case)"},
  };
}

class DropFileDirectory : public ::testing::TestWithParam<DirectoryCase> {};

// The same function as for single files, now given a directory and a node number.
TEST_P(DropFileDirectory, GivesTheBoardsChoice) {
  const DirectoryCase& directory = GetParam();
  TempDir dir;
  for (const auto& [name, bytes] : directory.files) dir.Write(name, bytes);
  const DropFileRead read = ReadDropFileAt(dir.path(), directory.nodeNumber);
  // An empty name marks a failing row. If the first choice is unreadable, the read must fail and
  // not move on to the good DORINFO1.DEF, which could describe someone else's call.
  if (directory.userName.empty()) {
    EXPECT_FALSE(read.drop.has_value());
    EXPECT_NE(read.failure.find(directory.failure), std::string::npos) << read.failure;
    return;
  }
  ASSERT_TRUE(read.drop.has_value()) << read.failure;
  EXPECT_EQ(read.drop->userName, directory.userName);
}

INSTANTIATE_TEST_SUITE_P(Directories, DropFileDirectory, ::testing::ValuesIn(DirectoryCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DorinfoNode, ReadsTheNodesCharacterBothWays) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"DORINFO1.DEF", 1},          {"dorinfo9.def", 9},  {"DORINFO0.DEF", 10},
      {"dorinfoa.def", 11},         {"DORINFOZ.DEF", 36}, {"DORINFO!.DEF", std::nullopt},
      {"DOOR32.SYS", std::nullopt},
  };
  for (const auto& [name, node] : cases) {
    EXPECT_EQ(DorinfoNode(name), node) << name;
    if (!node) continue;
    const auto character = DorinfoNodeCharacter(*node);
    ASSERT_TRUE(character.has_value()) << *node;
    EXPECT_EQ(DorinfoNode(std::string("dorinfo") + *character + ".def"), node) << *node;
  }
  EXPECT_EQ(DorinfoNodeCharacter(0), std::nullopt);
  EXPECT_EQ(DorinfoNodeCharacter(37), std::nullopt);
}

// 1440 minutes are a full day, the longest time kept. 546 and 1092 lie below that but are dropped
// too, because they are 32767 and 65535 seconds divided by 60 and rounded down, the largest 16-bit
// values standing for no limit. Blanks around the number and a plus sign are allowed, but trailing
// words are not. The last row is too long for any built-in integer and must give nothing, not a
// wrapped value.
TEST(MinutesLeft, KeepsMinutesAndDropsWhatMeansNoLimit) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"45", 45},
      {" 45 ", 45},
      {"+45", 45},
      {"1", 1},
      {"1440", 1440},
      {"0", std::nullopt},
      {"-5", std::nullopt},
      {"1441", std::nullopt},
      {"546", std::nullopt},   // 32767 seconds
      {"1092", std::nullopt},  // 65535 seconds
      {"32767", std::nullopt},
      {"65535", std::nullopt},
      {"45 min", std::nullopt},
      {"", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  // Adds the text to the message, since all the rows share one test and would otherwise look
  // alike.
  for (const auto& [text, minutes] : cases) EXPECT_EQ(MinutesLeft(text), minutes) << text;
}

// A caller becomes the operator when the file's level reaches the level given: 100 passes at 100,
// 99 does not.
TEST(SysopLevel, MakesTheOperatorFromTheLevelOnOnlyWhenGiven) {
  // In the third row nobody asked for the rule, so even 255 grants nothing. In the fourth the file
  // has no level, which must not be read as 0, or a threshold of 0 would make that caller the
  // operator.
  const struct {
    std::optional<long long> level;
    std::optional<int> sysopLevel;
    bool isSysop;
  } cases[] = {
      {100, 100, true},
      {99, 100, false},
      {255, std::nullopt, false},
      {std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    // A fresh DropInfo for each row, so that an operator recognised in one row can't carry over to
    // the next.
    DropInfo drop;
    drop.securityLevel = c.level;
    RecogniseSysopByLevel(drop, c.sysopLevel);
    // In the failure text -1 stands for an absent level; none of the rows uses it as a real one.
    EXPECT_EQ(drop.isSysop, c.isSysop) << c.level.value_or(-1) << " " << c.sysopLevel.value_or(-1);
  }
}

}  // namespace
}  // namespace zelphoria::testing
