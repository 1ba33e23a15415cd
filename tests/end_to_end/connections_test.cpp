// The built door started as each board of today starts it, with the door
// entry that the door prints for that board (zelphoria --board NAME): the
// drop files that board writes, where and how it writes them, and the
// connection it hands over (a pseudo-terminal, pipes, a socket whose telnet
// the board speaks, or a raw telnet socket where the door speaks it and the
// test is the telnet client).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ad_store_fixture.h"
#include "board_entry.h"
#include "door_links.h"
#include "drop_files.h"
#include "readme_recipes.h"
#include "target_programs.h"
#include "tcp_listener.h"
#include "temp_dir.h"
#include "tmux_terminals.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

// The board's own paths, /bbs/... in the entries, put where the board is
// here.
std::string OnThisBoard(const std::string& text, const std::filesystem::path& board) {
  return Placed(text, {{"/bbs/", board.string() + "/"}});
}

// The words of a command that a board runs without a shell.
std::vector<std::string> Words(const std::string& command) {
  std::istringstream in(command);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A door entry written as a board's configuration file holds it: the
// program, its arguments and its start-up directory.
struct ConfiguredDoor {
  std::string program;
  std::vector<std::string> arguments;
  std::string directory;
};

// The value of the entry's `key:` line, blanks and quotes around it taken
// off.
std::string EntryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos || line.compare(at, key.size() + 1, key + ":") != 0) continue;
    const std::size_t value = line.find_first_not_of(' ', at + key.size() + 1);
    std::string text = value == std::string::npos ? "" : line.substr(value);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    return text;
  }
  return "";
}

// An ENiGMA½ entry: its `args` list of quoted strings.
ConfiguredDoor EnigmaEntry(const std::string& entry) {
  ConfiguredDoor door{EntryValue(entry, "cmd"), {}, EntryValue(entry, "cwd")};
  const std::string list = EntryValue(entry, "args");
  for (std::size_t open = list.find('"'); open != std::string::npos;) {
    const std::size_t close = list.find('"', open + 1);
    if (close == std::string::npos) break;
    door.arguments.push_back(list.substr(open + 1, close - open - 1));
    open = list.find('"', close + 1);
  }
  return door;
}

// The `cmd` of an install-xtrn.ini.
std::string IniCommand(const std::string& ini) {
  std::istringstream lines(ini);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("cmd = ", 0) == 0) return line.substr(6);
  }
  return "";
}

// A board's entry as the tests run it.
struct BoardCase {
  const char* name;
  Link link;
  // The board's word for --board, and the title of the way of running
  // there that the board is set up for.
  std::string board = {};
  std::string way = {};
  // The board installs the door from the entry file of an archive that it
  // unpacked into the data directory (--board-file), instead.
  std::string boardFile = {};
  // What the board runs the command through, such as {"sh", "-c"},
  // and where it starts it (under the board's directory); without either
  // the command starts in `dataDirectory`, the board's setting for it.
  std::vector<std::string> shell = {};
  std::string startDirectory = {};
  // The entry's placeholders and what this board puts for them.
  std::vector<std::pair<std::string, std::string>> placeholders = {};
  // What the board writes, by path under the board's directory.
  std::vector<std::pair<std::string, std::string>> dropFiles = {};
  std::string dataDirectory = "doors/zelphoria";  // the door's start-up directory
  // What the board appends to the command.
  std::vector<std::string> scriptArguments = {};
  int socketDescriptor = 3;
  int spareSocketDescriptor = -1;
  std::vector<std::string> environment = {};
  std::string author = "Joey";  // DOOR32.SYS's alias
  // The ad's second line as the caller's terminal sends it and shows it.
  std::string typedMiddle =
      "Like new\xff"
      "blue";
  std::string shownMiddle =
      "Like new\xff"
      "blue";
  // The door's controlling terminal hangs up with SIGHUP as well, and
  // whichever the door sees first ends the run.
  bool hangUpMaySignal = false;
  std::size_t commandLimit = 0;  // the board's cap on the command's length, if any
  // The entry's settings go into the settings file, even at short paths.
  bool usesSettingsFile = false;
  // The entry asks the caller's terminal first (auto); the test's caller
  // answers as a code-page-437 terminal.
  bool asksTerminal = false;
};

void PrintTo(const BoardCase& board, std::ostream* out) { *out << board.name; }

std::vector<std::vector<PostedAd>> OneAdInCategory2() {
  return {
      {}, {{"Ann Other", "Piano lessons", "", "Beginners welcome", TodayAsDoorWritesIt()}}, {}, {}};
}

class DoorOnEachBoard : public ::testing::TestWithParam<BoardCase> {
 protected:
  // The sysop gives the door and its directory short paths, as a board's
  // editor wants them, and sets the board up as the door's entry says.
  DoorOnEachBoard() {
    for (const auto& [path, bytes] : GetParam().dropFiles) Put(path, bytes);
    Put(GetParam().dataDirectory + "/zelpa.dat", AdStoreFile(OneAdInCategory2()));
    place_.emplace(board_.path() / GetParam().dataDirectory);
    if (!GetParam().boardFile.empty()) {
      // The archive's program beside its entry file.
      std::error_code linked;
      std::filesystem::create_hard_link(place_->program(), place_->directory() / "zelphoria",
                                        linked);
      if (linked) std::filesystem::copy_file(place_->program(), place_->directory() / "zelphoria");
      way_.command = IniCommand(
          RunCommand({place_->program().string(), "--board-file", GetParam().boardFile}).output);
      way_.found = true;
      return;
    }
    way_ = WayOf(place_->BoardEntry(GetParam().board), GetParam().way);
    if (!way_.script.empty()) {
      const std::filesystem::path script = way_.scriptPath;
      std::ofstream(script, std::ios::binary) << OnThisBoard(way_.script, board_.path());
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    if (!way_.settingsPaste.empty()) {
      const CommandResult pasted = RunCommand({"/bin/sh", "-c", way_.settingsPaste});
      EXPECT_EQ(pasted.status, 0) << way_.settingsPaste << pasted.output;
    }
  }

  // The questions of a door that asks the caller's terminal, answered as a
  // code-page-437 terminal of 80 by 25 answers them.
  void AnswerTheQuestions(DoorOnLink& door) const {
    if (!GetParam().asksTerminal) return;
    ASSERT_TRUE(door.Await("\x1b[6n")) << door.shown() << door.errors();
    door.SendBytes("\x1b[1;4R");
    ASSERT_TRUE(door.Await("\x1b[255C\x1b[6n")) << door.shown() << door.errors();
    door.SendBytes("\x1b[25;80R");
  }

  void Put(const std::string& path, const std::string& bytes) const {
    std::filesystem::create_directories((board_.path() / path).parent_path());
    board_.Write(path, bytes);
  }
  std::string Stored() const { return board_.Read(GetParam().dataDirectory + "/zelpa.dat"); }

  // The entry's command as this board runs it.
  std::string BoardsCommand() const {
    std::string command = way_.command;
    for (const auto& [placeholder, value] : GetParam().placeholders) {
      const std::size_t at = command.find(placeholder);
      if (at != std::string::npos) command.replace(at, placeholder.size(), value);
    }
    return OnThisBoard(command, board_.path());
  }

  LinkStart Start() const {
    const BoardCase& board = GetParam();
    LinkStart start{.link = board.link,
                    .directory = place_->directory(),
                    .arguments = {},
                    .socketDescriptor = board.socketDescriptor,
                    .spareSocketDescriptor = board.spareSocketDescriptor,
                    .environment = board.environment};
    if (!way_.configuration.empty()) {
      const ConfiguredDoor entry = EnigmaEntry(way_.configuration);
      start.command = {entry.program};
      for (std::string argument : entry.arguments) {
        for (const auto& [placeholder, value] : board.placeholders) {
          if (argument == placeholder) argument = value;
        }
        start.command.push_back(OnThisBoard(argument, board_.path()));
      }
      start.directory = entry.directory;
    } else if (!board.shell.empty()) {
      start.command = board.shell;
      start.command.push_back(BoardsCommand());
      start.directory = board_.path() / board.startDirectory;
    } else {
      start.command = Words(BoardsCommand());
      start.command.insert(start.command.end(), board.scriptArguments.begin(),
                           board.scriptArguments.end());
      if (!board.startDirectory.empty()) start.directory = board_.path() / board.startDirectory;
    }
    return start;
  }

  std::filesystem::path Board() const { return board_.path(); }

  const ShortDoorPlace& Place() const { return *place_; }
  const PrintedWay& Way() const { return way_; }

 private:
  TempDir board_;
  std::optional<ShortDoorPlace> place_;
  PrintedWay way_;
};

TEST_P(DoorOnEachBoard, EntryRunsTheDoorWithinTheBoardsBound) {
  const BoardCase& board = GetParam();
  const PrintedWay& way = Way();
  ASSERT_TRUE(way.found) << "no way \"" << board.way << "\" for " << board.board;
  const std::string program = Place().program().string();
  if (!way.configuration.empty()) {
    const ConfiguredDoor entry = EnigmaEntry(way.configuration);
    EXPECT_EQ(entry.program, program);
    EXPECT_EQ(entry.directory, Place().directory().string());
    for (const auto& [placeholder, value] : board.placeholders) {
      EXPECT_NE(std::find(entry.arguments.begin(), entry.arguments.end(), placeholder),
                entry.arguments.end())
          << placeholder;
    }
    return;
  }
  const std::string& command = way.command;
  // The command is the door's, or a shell's that ends in it, or runs the
  // script that does.
  const bool runsTheDoor = command.rfind(program + " ", 0) == 0 ||
                           command.find("exec " + program + " ") != std::string::npos ||
                           way.script.find("exec " + program + " ") != std::string::npos ||
                           (!board.boardFile.empty() && command.rfind("%s/zelphoria%. ", 0) == 0);
  ASSERT_TRUE(runsTheDoor) << "no door command in \"" << board.way << "\": " << command;
  const auto asks = [&way](const std::string& text) {
    return text.find("--caller-terminal auto ") != std::string::npos ||
           std::find(way.settingsLines.begin(), way.settingsLines.end(),
                     "caller-terminal = auto") != way.settingsLines.end();
  };
  EXPECT_EQ(asks(command + " " + way.script), board.asksTerminal) << command << way.script;
  for (const auto& [placeholder, value] : board.placeholders) {
    EXPECT_NE(command.find(placeholder), std::string::npos) << command;
  }
  // At paths as short as these, every option stays on the command line
  // but where the settings file is what makes the command fit.
  EXPECT_FALSE(way.tooLong) << command;
  EXPECT_EQ(way.settingsLines.empty(), !board.usesSettingsFile) << command;
  if (board.commandLimit > 0) {
    EXPECT_LE(command.size(), board.commandLimit) << command;
  }
}

TEST_P(DoorOnEachBoard, CallerSubmitsAnAdAndQuits) {
  const BoardCase& board = GetParam();
  DoorOnLink door(Start());
  if (board.link == Link::telnetSocket) {
    // What a client says at once; a terminal type it offers is refused,
    // unless the door asks the terminal: then its name is asked for.
    door.SendBytes(std::string{iac, doIt, '\x01', iac, doIt, '\x03', iac, will, terminalType});
  }
  ASSERT_NO_FATAL_FAILURE(AnswerTheQuestions(door));
  door.TypeAfter("Quit", "s");
  door.TypeAfter("Submit Ad - Categories", "2");
  const std::string dayBefore = TodayAsDoorWritesIt();
  // Byte 255 is a no-break space in code page 437.
  door.TypeAfter("Enter your ad", "Mountain bike\r" + board.typedMiddle + "\rAsk for Joe\r");
  door.TypeAfter("Is this what you want", "y");
  ASSERT_TRUE(door.Await("Remove Ad")) << door.shown() << door.errors();
  const std::string dayAfter = TodayAsDoorWritesIt();

  const std::string stored = Stored();
  std::string expected;
  for (const std::string& day : {dayBefore, dayAfter}) {
    auto withAd = OneAdInCategory2();
    withAd[1].push_back({board.author, "Mountain bike",
                         "Like new\xff"
                         "blue",
                         "Ask for Joe", day});
    expected = AdStoreFile(withAd);
    if (stored == expected) break;
  }
  EXPECT_EQ(stored, expected);

  door.Type("2");
  ASSERT_TRUE(door.Await(board.shownMiddle)) << door.shown();
  door.TypeAfter("Press any key", " ");
  door.TypeAfter("Remove Ad", "q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
  EXPECT_TRUE(door.Await("Bye..."));
  // The data files are where the command went, not where the board
  // started it.
  if (!board.startDirectory.empty()) {
    EXPECT_FALSE(std::filesystem::exists(Board() / board.startDirectory / "zelpc.dat"));
  }
  // The drop files are the board's: the door leaves them as they were.
  for (const auto& [path, bytes] : board.dropFiles) {
    EXPECT_EQ(ReadWholeFile(Board() / path), bytes) << path;
  }

  if (board.link == Link::terminal) {
    // The terminal is given back cooked, as the board left it.
    const int terminal = open(door.terminalPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios modes{};
    EXPECT_EQ(tcgetattr(terminal, &modes), 0);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    close(terminal);
  }
  if (board.spareSocketDescriptor >= 0) {
    EXPECT_EQ(door.OnSpareSocket(), "") << "the door wrote to the board's spare socket";
  }
  if (board.link == Link::telnetSocket) {
    EXPECT_NE(door.raw().find("new\xff\xff"
                              "blue"),
              std::string::npos);
    // The offer first, then the refusal of the terminal type, or, when
    // the door asks the terminal, the request for its type and size and
    // for its name; nothing else.
    const std::string offer{iac, will, '\x01', iac, will, '\x03', iac, will, '\0', iac, doIt, '\0'};
    const std::string asked{iac, doIt, terminalType, iac,    doIt, '\x1f',
                            iac, sb,   terminalType, '\x01', iac,  se};
    EXPECT_EQ(door.raw().substr(0, 12), offer);
    EXPECT_EQ(door.commands(),
              offer + (board.asksTerminal ? asked : std::string{iac, dont, terminalType}));
  } else {
    EXPECT_EQ(door.raw().find(std::string{iac, will}), std::string::npos)
        << "no telnet without --telnet";
  }
}

TEST_P(DoorOnEachBoard, EndsAtOnceWhenTheCallerHangsUp) {
  DoorOnLink door(Start());
  ASSERT_NO_FATAL_FAILURE(AnswerTheQuestions(door));
  ASSERT_TRUE(door.Await("Quit")) << door.shown() << door.errors();

  door.HangUp();

  const std::optional<int> status = door.AwaitExit(2.0);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(*status == 1 || (GetParam().hangUpMaySignal && *status == 129)) << *status;
  // A terminal's write may fail first, with its own error.
  if (*status == 1 && !GetParam().hangUpMaySignal) {
    EXPECT_NE(door.errors().find("the line hung up"), std::string::npos) << door.errors();
  }
  EXPECT_EQ(Stored(), AdStoreFile(OneAdInCategory2()));
}

// What a board sends at a hang-up, before it would send SIGTERM.
TEST_P(DoorOnEachBoard, EndsWith129OnSighup) {
  DoorOnLink door(Start());
  ASSERT_NO_FATAL_FAILURE(AnswerTheQuestions(door));
  ASSERT_TRUE(door.Await("Quit")) << door.shown() << door.errors();

  door.Signal(SIGHUP);

  EXPECT_EQ(door.AwaitExit(2.0), 129);
}

using DropFiles = std::vector<std::pair<std::string, std::string>>;

// Every drop file at once, in lower case, into the instance's directory:
// DOOR32.SYS says local and holds seconds for minutes, the sysop's name
// ends in a blank, and DOOR.SYS and DOOR32.SYS end lines in LF alone.
DropFiles WwivDropFiles() {
  return {{"e/1/temp/chain.txt", JoinedLines({"1", "Joey", "Joe Caller", "", "30", "M"}, "\n")},
          {"e/1/temp/dorinfo1.def", DropFile({.sysopLast = "Sysop "})},
          {"e/1/temp/door.sys", DoorSysFile({.lineEnd = "\n"})},
          {"e/1/temp/door32.sys",
           Door32File({.commType = "0", .handle = "-1", .minutesLeft = "2700", .lineEnd = "\n"})},
          {"e/1/temp/pcboard.sys", std::string(128, ' ')},
          {"e/1/temp/callinfo.bbs", JoinedLines({"Joe Caller", "1", "Springfield", "30"}, "\r\n")}};
}

// All three at once, in lower case, into the node's directory; DOOR32.SYS
// names the socket the board also passes as the second argument.
DropFiles MagickaDropFiles() {
  return {{"node1/door32.sys", Door32File({.commType = "2", .handle = "4"})},
          {"node1/dorinfo1.def", DropFile("COM1")},
          {"node1/door.sys", DoorSysFile({})}};
}

// WWIV runs a chain's command through bash, from the board's root or the
// node's temporary directory; the chain editor's line holds 79 characters.
BoardCase WwivStdio() {
  return BoardCase{.name = "WwivStdio",
                   .link = Link::terminal,
                   .board = "wwiv",
                   .way = "WWIV, STDIO",
                   .shell = {"/bin/bash", "-c"},
                   .startDirectory = ".",
                   .placeholders = {{"%E", "/bbs/e/1/temp/door32.sys"}},
                   .dropFiles = WwivDropFiles(),
                   .dataDirectory = "zelphoria",
                   .hangUpMaySignal = true,
                   .commandLimit = 79};
}

BoardCase WwivNormal() {
  return BoardCase{.name = "WwivNormal",
                   .link = Link::telnetSocket,
                   .board = "wwiv",
                   .way = "WWIV, normal",
                   .shell = {"/bin/bash", "-c"},
                   .startDirectory = "e/1/temp",
                   .placeholders = {{"%H", "5"}, {"%E", "/bbs/e/1/temp/door32.sys"}},
                   .dropFiles = WwivDropFiles(),
                   .dataDirectory = "zelphoria",
                   .socketDescriptor = 5,
                   .commandLimit = 79,
                   .usesSettingsFile = true,
                   .asksTerminal = true};
}

// Native, LF, upper-case names in the node directory; the shell's
// variables name it too. `charset` is what the board puts for `%>`, the
// caller's character set. Without XTRN_UTF8 the board turns the door's code
// page 437 into UTF-8 itself, so a UTF-8 caller sees the door's bytes as
// they are sent; with it, the door speaks each caller's own kind.
BoardCase Synchronet(const char* name, const std::string& row, const std::string& charset) {
  const bool socketIo = row.find("socket") != std::string::npos;
  const bool utf8Caller = charset == "utf-8";
  const bool doorSpeaksUtf8 = utf8Caller && row.find("UTF-8") != std::string::npos;
  const std::string noBreakSpace = utf8Caller ? "\xc2\xa0" : "\xff";
  return BoardCase{
      .name = name,
      .link = socketIo ? Link::socket : Link::terminal,
      .board = "synchronet",
      .way = row,
      .placeholders = {{"%>", charset}, {"%f", "/bbs/node1/DOOR32.SYS"}},
      .dropFiles = {{"node1/DOOR32.SYS", Door32File({.commType = socketIo ? "2" : "0",
                                                     .handle = socketIo ? "7" : "-1",
                                                     .lineEnd = "\n"})}},
      .dataDirectory = "xtrn/zelphoria",
      .socketDescriptor = 7,
      .environment = {"SBBSNNUM=1"},
      .typedMiddle = "Like new" + noBreakSpace + "blue",
      .shownMiddle = "Like new" + std::string(doorSpeaksUtf8 ? "\xc2\xa0" : "\xff") + "blue",
      .hangUpMaySignal = !socketIo,
      .commandLimit = 100};
}

// Installed from an archive unpacked into xtrn/zelphoria: the installer's
// entry runs the program there, %s being that directory with its closing
// slash and %. the suffix of programs, none here; standard I/O, XTRN_UTF8.
BoardCase SynchronetInstalled(const char* name, const std::string& charset) {
  BoardCase board = Synchronet(name, "Synchronet, standard I/O, UTF-8", charset);
  board.board = "";
  board.way = "";
  board.boardFile = "synchronet";
  board.placeholders.insert(board.placeholders.begin(),
                            {{"%s", "/bbs/xtrn/zelphoria/"}, {"%.", ""}});
  board.commandLimit = 63;
  return board;
}

BoardCase WwivListenSocket() {
  return BoardCase{
      .name = "WwivListenSocket",
      .link = Link::listener,
      .board = "wwiv",
      .way = "WWIV, listen socket",
      .shell = {"/bin/bash", "-c"},
      .startDirectory = "e/1/temp",
      .placeholders = {{"PORT", std::string(listenerPortMark)}, {"%E", "/bbs/e/1/temp/door32.sys"}},
      .dropFiles = WwivDropFiles(),
      .dataDirectory = "zelphoria",
      .commandLimit = 79};
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DoorOnEachBoard,
    ::testing::Values(
        Synchronet("SynchronetStandardIo", "Synchronet, standard I/O", "cp437"),
        Synchronet("SynchronetStandardIoUtf8Caller", "Synchronet, standard I/O", "utf-8"),
        Synchronet("SynchronetSocketIoUtf8Caller", "Synchronet, socket I/O", "utf-8"),
        Synchronet("SynchronetUtf8StandardIo", "Synchronet, standard I/O, UTF-8", "cp437"),
        Synchronet("SynchronetUtf8StandardIoUtf8Caller", "Synchronet, standard I/O, UTF-8",
                   "utf-8"),
        Synchronet("SynchronetUtf8SocketIoUtf8Caller", "Synchronet, socket I/O, UTF-8", "utf-8"),
        SynchronetInstalled("SynchronetInstalled", "cp437"),
        SynchronetInstalled("SynchronetInstalledUtf8Caller", "utf-8"),
        // The drop file names a socket; the door gets a terminal.
        BoardCase{.name = "Mystic",
                  .link = Link::terminal,
                  .board = "mystic",
                  .way = "Mystic",
                  .placeholders = {{"%P", "/bbs/temp1"}},
                  .dropFiles = {{"temp1/door32.sys", Door32File({.commType = "2", .handle = "9"})}},
                  .hangUpMaySignal = true},
        // The board re-encodes the door's UTF-8 for each caller, and gives
        // the door the caller's keys in UTF-8.
        BoardCase{
            .name = "Enigma",
            .link = Link::terminal,
            .board = "enigma",
            .way = "ENiGMA½",
            .placeholders = {{"{dropFilePath}", "/bbs/drop/node1/door32.sys"}},
            .dropFiles = {{"drop/node1/door32.sys", Door32File({.commType = "2", .handle = "-1"})}},
            .typedMiddle = "Like new\xc2\xa0"
                           "blue",
            .shownMiddle = "Like new\xc2\xa0"
                           "blue",
            .hangUpMaySignal = true},
        // The board listens on {srvPort} and relays the door's connection.
        BoardCase{
            .name = "EnigmaSocket",
            .link = Link::listener,
            .board = "enigma",
            .way = "ENiGMA½, socket",
            .placeholders = {{"{srvPort}", std::string(listenerPortMark)},
                             {"{dropFilePath}", "/bbs/drop/node1/door32.sys"}},
            .dropFiles = {{"drop/node1/door32.sys", Door32File({.commType = "2", .handle = "-1"})}},
            .typedMiddle = "Like new\xc2\xa0"
                           "blue",
            .shownMiddle = "Like new\xc2\xa0"
                           "blue"},
        WwivStdio(), WwivNormal(), WwivListenSocket(),
        // All four files, in mixed case, in the node's directory under the
        // board's, where it starts the command; DOOR32.SYS names the raw
        // socket.
        BoardCase{.name = "MaximusNg",
                  .link = Link::telnetSocket,
                  .board = "maximus",
                  .way = "Maximus-NG",
                  .shell = {"/bin/sh", "-c"},
                  .startDirectory = "max",
                  .placeholders = {{"%#", "run/tmp/node01"}},
                  .dropFiles = {{"max/run/tmp/node01/Dorinfo1.Def",
                                 DropFile({.callerFirst = "Joey", .callerLast = "NLN"})},
                                {"max/run/tmp/node01/Door.Sys", DoorSysFile({})},
                                {"max/run/tmp/node01/Chain.Txt",
                                 JoinedLines({"1", "Joey", "Joe Caller"}, "\r\n")},
                                {"max/run/tmp/node01/door32.sys",
                                 Door32File({.commType = "2", .handle = "6"})}},
                  .dataDirectory = "zelphoria",
                  .socketDescriptor = 6,
                  .asksTerminal = true},
        // The entry's script, given the node and the socket, in the board's
        // own directory; the raw socket stays open beside the terminal the
        // board relays.
        BoardCase{.name = "MagickaStdio",
                  .link = Link::terminal,
                  .board = "magicka",
                  .way = "Magicka, stdio = true",
                  .startDirectory = ".",
                  .dropFiles = MagickaDropFiles(),
                  .scriptArguments = {"1", "4"},
                  .spareSocketDescriptor = 4,
                  .hangUpMaySignal = true},
        BoardCase{.name = "MagickaRawSocket",
                  .link = Link::telnetSocket,
                  .board = "magicka",
                  .way = "Magicka, stdio = false",
                  .startDirectory = ".",
                  .dropFiles = MagickaDropFiles(),
                  .scriptArguments = {"1", "4"},
                  .socketDescriptor = 4,
                  .asksTerminal = true},
        BoardCase{
            .name = "Talisman",
            .link = Link::terminal,
            .board = "talisman",
            .way = "Talisman",
            .startDirectory = ".",
            .dropFiles = {{"temp/1/door.sys", DoorSysFile({})},
                          {"temp/1/door32.sys", Door32File({.commType = "0", .handle = "-1"})}},
            .scriptArguments = {"1"},
            .hangUpMaySignal = true},
        // Upper-case names; pipes by default.
        BoardCase{
            .name = "VisionStdio",
            .link = Link::pipes,
            .board = "vision3",
            .way = "ViSiON/3, STDIO",
            .placeholders = {{"{DROPFILE}", "/bbs/nodes/1/DOOR32.SYS"}},
            .dropFiles = {{"nodes/1/DOOR32.SYS", Door32File({.commType = "2", .handle = "-1"})}}},
        BoardCase{
            .name = "VisionSocket",
            .link = Link::socket,
            .board = "vision3",
            .way = "ViSiON/3, SOCKET",
            .placeholders = {{"{DROPFILE}", "/bbs/nodes/1/DOOR32.SYS"}},
            .dropFiles = {{"nodes/1/DOOR32.SYS", Door32File({.commType = "2", .handle = "3"})}},
            .environment = {"DOOR_SOCKET_FD=3"}}),
    [](const auto& info) { return std::string(info.param.name); });

// WWIV's sysop has security level 255 and a name in DORINFO1.DEF that no
// caller's matches: the door's entries make the level the operator's.
using WwivSysop = DoorOnEachBoard;

TEST_P(WwivSysop, RemovesAnotherCallersAd) {
  Put("e/1/temp/door32.sys", Door32File({.commType = "0",
                                         .handle = "-1",
                                         .securityLevel = "255",
                                         .minutesLeft = "2700",
                                         .lineEnd = "\n"}));
  DoorOnLink door(Start());
  ASSERT_NO_FATAL_FAILURE(AnswerTheQuestions(door));
  door.TypeAfter("Quit", "r");
  door.TypeAfter("Ad # to remove:", "201\r");
  door.TypeAfter("(y/n)", "y");
  ASSERT_TRUE(door.Await("Ad removed!")) << door.shown() << door.errors();
  door.TypeAfter("Press any key", " ");
  door.TypeAfter("Quit", "q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
  EXPECT_EQ(Stored(), AdStoreFile({{}, {}, {}, {}}));
}

INSTANTIATE_TEST_SUITE_P(Boards, WwivSysop,
                         ::testing::Values(WwivStdio(), WwivNormal(), WwivListenSocket()),
                         [](const auto& info) { return std::string(info.param.name); });

// A board that is not listening (gone, or another port): the door says so
// with a status of its own for the board's log, and makes no data file.
TEST(DoorConnectingBack, RefusedConnectionEndsWith69AndLeavesNoDataFile) {
  TempDir node;
  node.Write("door32.sys", Door32File({.commType = "2", .handle = "-1"}));
  int port = 0;
  {
    const TcpListener gone;
    port = gone.port();
  }
  TempDir logs;
  const std::string log = (logs.path() / "door.log").string();
  DoorOnLink door(Link::pipes, node.path(),
                  {"--connect", std::to_string(port), "--log", log, "door32.sys"});
  EXPECT_EQ(door.AwaitExit(), 69) << door.errors();
  const std::string report =
      "connect to the board at 127.0.0.1:" + std::to_string(port) + ": Connection refused";
  EXPECT_EQ(door.errors(), "zelphoria: " + report + "\n");
  EXPECT_EQ(node.Names(), std::vector<std::string>{"door32.sys"});
  const std::string logged = ReadWholeFile(log);
  EXPECT_NE(logged.find(" node 1 \"Joey\" error report: " + report + "\n"), std::string::npos)
      << logged;
  EXPECT_NE(logged.find("end of run, status 69\n"), std::string::npos) << logged;
  EXPECT_EQ(door.raw(), "");
}

// Older boards wrote comm type 2 and handle -1 for standard input and
// output: the door takes the caller there without an option.
TEST(DoorOnPipes, TakesTheCallerFromADoor32WithHandleMinusOne) {
  TempDir node;
  node.Write("DOOR32.SYS", Door32File({.commType = "2", .handle = "-1"}));
  node.Write("zelpa.dat", AdStoreFile(OneAdInCategory2()));
  DoorOnLink door(Link::pipes, node.path(), {"DOOR32.SYS"});
  door.TypeAfter("Quit", "2");
  EXPECT_TRUE(door.Await("Piano lessons")) << door.shown() << door.errors();
  door.TypeAfter("Press any key", " ");
  door.TypeAfter("Quit", "q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
}

}  // namespace
}  // namespace zelphoria::testing

namespace zelphoria::testing {
namespace {

// A board that turns the door's code page 437 into UTF-8 but passes the
// caller's UTF-8 keys on as typed: the ad is stored in code page 437 and
// the door's bytes stay the default stream.
TEST(CallerKeysUtf8, StoresTheTypedCharactersInCodePage437) {
  TempDir node;
  node.Write("DOOR32.SYS", Door32File({.commType = "2", .handle = "-1"}));
  node.Write("zelpa.dat", AdStoreFile(OneAdInCategory2()));
  DoorOnLink door(Link::pipes, node.path(), {"--stdio", "--caller-keys", "utf8", "DOOR32.SYS"});
  door.TypeAfter("Quit", "s");
  door.TypeAfter("Submit Ad - Categories", "2");
  door.TypeAfter("Enter your ad", "Caf\xc3\xa9 open\r\rNo \xe2\x82\xac\r");
  door.TypeAfter("Is this what you want", "y");
  ASSERT_TRUE(door.Await("Remove Ad")) << door.shown() << door.errors();
  const std::string stored = node.Read("zelpa.dat");
  EXPECT_NE(stored.find("Caf\x82 open"), std::string::npos) << stored;
  EXPECT_NE(stored.find("No \r\n"), std::string::npos) << "a character cp437 lacks gives no key";
  // The echo is code page 437, never the caller's UTF-8.
  EXPECT_NE(door.raw().find('\x82'), std::string::npos);
  EXPECT_EQ(door.raw().find('\xc3'), std::string::npos);
  door.Type("q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
}

}  // namespace
}  // namespace zelphoria::testing
