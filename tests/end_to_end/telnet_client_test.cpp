// The door speaking telnet itself to a real telnet client, as boards that
// leave telnet to the door run it: the test listens on a port of 127.0.0.1
// as the board's telnet listener does, Debian's telnet client in a tmux
// terminal dials in as the caller, and the built door, started with the
// door command it prints for the board (zelphoria --board NAME; or, with no
// board, the README's script under inetd), inherits the TCP connection the
// test took. Nothing
// stands between the client and the door: its negotiation, its Enter and
// its doubled 255 reach the door as the client sends them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ad_store_fixture.h"
#include "board_entry.h"
#include "door_launch.h"
#include "drop_files.h"
#include "readme_recipes.h"
#include "tcp_listener.h"
#include "temp_dir.h"
#include "tmux_terminals.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

// A CHAIN.TXT as a board writes it beside the others; the door reads none.
std::string ChainFile(std::string_view lineEnd) {
  std::string text;
  for (const char c : std::string_view("1|Joey|Joe Caller||30|M|0|12/01/26|80|25|30|0|0|1|1|"
                                       "2700.000000|/bbs/gfiles/|/bbs/data/|logs/today.log|"
                                       "38400|1|Test BBS|Sam Sysop|")) {
    if (c == '|') {
      text += lineEnd;
    } else {
      text += c;
    }
  }
  return text;
}

// A command at the telnet client's own prompt, and the start of its reply.
struct ClientCommand {
  std::string command;
  std::string reply;
};

struct BoardCase {
  const char* name;
  std::string dropDirectory = {};                                   // under the board's own
  std::vector<std::pair<std::string, std::string>> dropFiles = {};  // all the board writes there
  int socket;  // the connection's descriptor in the door
  // The board's word for --board and the title of its way of running,
  // whose command the board runs through its shell in its own directory,
  // putting in the socket (%H), the DOOR32.SYS of the drop directory (%E)
  // or that directory as the board names it (%#). A script the command
  // runs is made where the entry says.
  std::string board = {};
  std::string way = {};
  std::string shell = "/bin/sh";
  // The door's program under the short directory, and the bound of the
  // board's editor on the command.
  std::string programName = "z";
  std::size_t commandLimit = 0;
  // The caller dials the board's telnet port, where the client offers and
  // asks for options of its own at once; else a port of the caller's
  // choosing, where it waits for the door's offer.
  bool clientNegotiatesFirst;
  // Given at the client's prompt while the caller types the ad: what the
  // client negotiates then, and how the caller's Enter goes out after.
  std::vector<ClientCommand> clientCommands = {};
  // The README's script that a super-server starts for each connection,
  // found after this text: it gets the connection as standard input,
  // output and error, in inetd's working directory, and keeps the data
  // files and the drop file it writes in its node directory, /bbs/node1.
  // The row above is then not used.
  std::string readmeScript = {};
  std::string author = "Joey";  // the caller the drop file names
  // The end of the ad's first line as the caller types it, and as stored:
  // byte 255, which telnet doubles, in code page 437 or in UTF-8.
  std::string typedEnd = " \xff";
  std::string storedEnd = " \xff";
  // The recipe asks the caller's terminal (auto): tmux answers as the
  // UTF-8 terminal it is, so box lines are U+2500 and so on, and every
  // screen starts on the top row.
  bool asksTerminal = false;
};

void PrintTo(const BoardCase& board, std::ostream* out) { *out << board.name; }

// The entry's door command as the board runs it.
std::vector<std::string> BoardCommand(const BoardCase& board, const PrintedWay& way,
                                      const std::filesystem::path& dropDirectory) {
  EXPECT_TRUE(way.found) << "no way \"" << board.way << "\" for " << board.board;
  return {board.shell, "-c",
          Placed(way.command, {{"%H", std::to_string(board.socket)},
                               {"%E", (dropDirectory / "door32.sys").string()},
                               {"%#", board.dropDirectory}})};
}

class DoorOnRawTelnet : public ::testing::TestWithParam<BoardCase> {
 protected:
  static constexpr const char* caller = "caller";

  // Category 2 holds a page of the board's ads already, so the caller's
  // ad goes on the second.
  DoorOnRawTelnet() : tmux_(work_.path()) {
    for (int n = 1; n <= 10; ++n) {
      const std::string number = std::to_string(n);
      firstPage_.push_back({"Author " + number, "Ad " + number + " line 1",
                            "Ad " + number + " line 2", "Ad " + number + " line 3", firstDay_});
    }
    data_.Write("zelpa.dat", AdStoreFile({{}, firstPage_, {}, {}}));
  }

  // The caller dials in; the board hands the connection to the door, which
  // runs in the data directory.
  void Dial() {
    const BoardCase& board = GetParam();
    const std::filesystem::path dropDirectory = board_.path() / board.dropDirectory;
    std::filesystem::create_directories(dropDirectory);
    for (const auto& [name, bytes] : board.dropFiles) {
      std::ofstream(dropDirectory / name, std::ios::binary) << bytes;
    }
    // The port with a leading '-' makes the client negotiate as on port 23.
    // After the client ends, its last words stay on the screen.
    std::ofstream(work_.path() / "caller.sh", std::ios::binary)
        << "timeout --foreground 300 telnet -- 127.0.0.1 "
        << (board.clientNegotiatesFirst ? "-" : "") << listener_.port() << "\n"
        << "exec sleep 300\n";
    tmux_.Open(caller, work_.path() / "caller.sh");
    if (!board.readmeScript.empty()) {
      const auto script = work_.path() / "telnet-door";
      std::ofstream(script, std::ios::binary)
          << Placed(ReadmeBlockAfter(board.readmeScript), {{"/bbs/node1", data_.path().string()}});
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
      ASSERT_TRUE(listener_.ServeOne({.command = {script.string()},
                                      .environment = DoorEnvironment({PathToTheDoor()}),
                                      .directory = "/"},
                                     screenSeconds))
          << "the telnet client never connected";
      return;
    }
    // The sysop gives the door and its directory short paths, as the
    // chain editor wants them, and makes the script or the settings file
    // the entry prints.
    place_.emplace(data_.path(), board.programName);
    const PrintedWay way = WayOf(place_->BoardEntry(board.board), board.way);
    if (!way.script.empty()) {
      std::ofstream(way.scriptPath, std::ios::binary) << way.script;
      std::filesystem::permissions(way.scriptPath, std::filesystem::perms::owner_all);
    }
    if (!way.settingsPaste.empty()) {
      const CommandResult pasted = RunCommand({"/bin/sh", "-c", way.settingsPaste});
      ASSERT_EQ(pasted.status, 0) << way.settingsPaste << pasted.output;
    }
    if (board.commandLimit > 0) {
      EXPECT_FALSE(way.tooLong) << way.command;
      EXPECT_LE(way.command.size(), board.commandLimit) << way.command;
    }
    const int errors = open((work_.path() / "door.errors").c_str(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(errors, 0);
    const bool served = listener_.ServeOne({.command = BoardCommand(board, way, dropDirectory),
                                            .descriptor = board.socket,
                                            .environment = DoorEnvironment({PathToTheDoor()}),
                                            .directory = board_.path().string(),
                                            .errorOutput = errors},
                                           screenSeconds);
    close(errors);
    ASSERT_TRUE(served) << "the telnet client never connected";
  }

  CapturedScreen Screen() { return tmux_.Capture(caller); }

  void Await(std::string_view text) { tmux_.Await(caller, text); }
  void TypeAfter(std::string_view text, std::string_view keys) {
    tmux_.TypeAfter(caller, text, keys);
  }

  // Whether the client has its terminal in character mode (no line editing,
  // no echo of its own), or in line mode, as at its prompt.
  bool ClientInMode(bool characterMode) {
    const int terminal = open(tmux_.DevicePath(caller).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    termios modes{};
    const bool read = terminal >= 0 && tcgetattr(terminal, &modes) == 0;
    if (terminal >= 0) close(terminal);
    return read && ((modes.c_lflag & (ICANON | ECHO)) == 0) == characterMode;
  }

  void AwaitClientMode(bool characterMode) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return ClientInMode(characterMode); }, screenSeconds))
        << "the client's terminal never went into " << (characterMode ? "character" : "line")
        << " mode\n"
        << Screen().Text();
  }

  // A command at the client's own prompt, behind its escape character. The
  // client edits the command in line mode and is back on the connection
  // when its terminal is in character mode again: keys typed before would
  // go to it in line mode, with CR turned into LF.
  void GiveClientCommand(const ClientCommand& command) {
    if (HasFatalFailure()) return;
    tmux_.Type(caller, "\x1d");
    AwaitClientMode(false);
    if (HasFatalFailure()) return;
    tmux_.Type(caller, command.command + "\r");
    if (!command.reply.empty()) Await(command.reply);
    AwaitClientMode(true);
  }

  // From the main menu, an ad in category 2 whose first line ends in byte
  // 255 (or its UTF-8), each line ended with Enter as the client sends it; back at the main
  // menu when it has been saved. The client takes `midLine` halfway through
  // the first line, so what they make it send arrives amid the caller's
  // keys.
  void SubmitAd(const std::vector<ClientCommand>& midLine = {}) {
    TypeAfter("Quit", "s");
    TypeAfter("Submit Ad - Categories", "2");
    TypeAfter("Enter your ad", "Red bike");
    Await("Red bike");
    for (const ClientCommand& command : midLine) GiveClientCommand(command);
    if (!HasFatalFailure()) {
      tmux_.Type(caller, GetParam().typedEnd +
                             "\r"
                             "As new\r"
                             "Call Ann\r");
    }
    TypeAfter("Is this what you want", "y");
    Await("Remove Ad");
  }

  // zelpa.dat holding that ad after the first page, under the drop file's
  // name for the caller, exactly: no NUL, no LF, no telnet command stored with it.
  void ExpectStoredAd() {
    const std::string stored = data_.Read("zelpa.dat");
    std::string expected;
    for (const std::string& day : {firstDay_, TodayAsDoorWritesIt()}) {
      std::vector<PostedAd> ads = firstPage_;
      ads.push_back(
          {GetParam().author, "Red bike" + GetParam().storedEnd, "As new", "Call Ann", day});
      expected = AdStoreFile({{}, ads, {}, {}});
      if (stored == expected) break;
    }
    EXPECT_EQ(stored, expected);
  }

  std::optional<int> AwaitDoorExit(double seconds) {
    PollUntil([&] { return listener_.Reap().has_value(); }, seconds);
    return listener_.Reap();
  }

  std::string DoorErrors() const {
    return ReadWholeFile(GetParam().readmeScript.empty() ? work_.path() / "door.errors"
                                                         : data_.path() / "errors.log");
  }

  TempDir data_;   // the door's start-up directory, with the data files
  TempDir board_;  // the board's own, where it writes the drop files
  TempDir work_;
  TmuxServer tmux_;
  TcpListener listener_;
  std::optional<ShortDoorPlace> place_;  // the door and data_ at short paths
  const std::string firstDay_ = TodayAsDoorWritesIt();
  std::vector<PostedAd> firstPage_;
};

TEST_P(DoorOnRawTelnet, SubmitsAnAdKeyByKeyAndQuits) {
  ASSERT_NO_FATAL_FAILURE(Dial());
  Await("Quit");
  if (GetParam().asksTerminal) {
    // The first screen's title on the top row, the questions wiped.
    EXPECT_EQ(Screen().RowWith("Zelphoria Classified Ads"), 1) << Screen().Text();
  }
  // The door's offer of echo and no go-ahead puts the client in character
  // mode.
  AwaitClientMode(true);
  SubmitAd(GetParam().clientCommands);
  ExpectStoredAd();
  // The client says so itself: the door's offer put it in character mode,
  // echoed by the door. (Asked at once, it may not yet have read the door's
  // refusal of its line mode, which follows the first screen.)
  GiveClientCommand({"status", "Operating in single character mode"});
  EXPECT_TRUE(Screen().Contains("Remote character echo")) << Screen().Text();

  // The board shows the ad to the caller, on its second page. Enter turns
  // the page and is then spent: the last page waits for a key of its own.
  TypeAfter("Remove Ad", "2");
  if (GetParam().asksTerminal) {
    Await("Cotinue");
    // The board's rule as box lines, and its title on the top row.
    EXPECT_TRUE(Screen().Contains("\u2500\u2500\u2500")) << Screen().Text();
    EXPECT_EQ(Screen().RowWith("Zelphoria Classified Ads"), 1) << Screen().Text();
    tmux_.Type(caller, "\r");
  } else {
    TypeAfter("Cotinue", "\r");
  }
  Await("Call Ann");
  PauseMilliseconds(300);
  EXPECT_TRUE(Screen().Contains("Press any key")) << Screen().Text();
  EXPECT_TRUE(Screen().Contains("Red bike")) << Screen().Text();
  EXPECT_TRUE(Screen().Contains(GetParam().author)) << Screen().Text();
  TypeAfter("Press any key", " ");
  TypeAfter("Remove Ad", "Q");
  EXPECT_EQ(AwaitDoorExit(screenSeconds), 0) << DoorErrors();
  // Ending, the door let go of the connection: the client sees it closed.
  Await("Connection closed by foreign host.");
  ExpectStoredAd();
}

TEST_P(DoorOnRawTelnet, EndsAtOnceWhenTheClientCloses) {
  ASSERT_NO_FATAL_FAILURE(Dial());
  SubmitAd();
  const std::string saved = data_.Read("zelpa.dat");
  const std::vector<std::string> files = data_.Names();
  // A second ad, half typed and never saved.
  TypeAfter("Remove Ad", "s");
  TypeAfter("Submit Ad - Categories", "2");
  TypeAfter("Enter your ad", "Blue ca");
  Await("Blue ca");

  const double closed = MonotonicNow();
  tmux_.Close(caller);
  const std::optional<int> status = AwaitDoorExit(screenSeconds);
  ASSERT_TRUE(status) << "the door kept running after the caller left";
  EXPECT_LE(MonotonicNow() - closed, 1.0) << "the door took more than a second to end";
  EXPECT_EQ(*status, 1);
  EXPECT_NE(DoorErrors().find("the line hung up"), std::string::npos) << DoorErrors();
  EXPECT_EQ(data_.Read("zelpa.dat"), saved);
  EXPECT_EQ(data_.Names(), files);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DoorOnRawTelnet,
    ::testing::Values(
        // WWIV's "normal" mode: the door inherits the raw socket, the
        // board runs the command through bash, and it writes all its drop
        // files in the instance's temporary directory at once; DOOR32.SYS, with comm type 0
        // whatever the caller's line, is the one the door takes. The door's path is as long
        // as fits the chain editor's 79 characters with the options in the settings file,
        // which they are read from. The client leaves binary, sends a
        // Synch (its IAC as TCP urgent data, then the data mark) and asks for binary again; in
        // binary, as the door wants it, Enter is CR alone.
        BoardCase{
            .name = "WwivNormal",
            .dropDirectory = "e/1/temp",
            .dropFiles = {{"chain.txt", ChainFile("\n")},
                          {"dorinfo1.def", DropFile("COM1")},
                          {"door.sys", DoorSysFile({.lineEnd = "\n"})},
                          {"door32.sys", Door32File({.commType = "0",
                                                     .handle = "4",
                                                     .software = "WWIV",
                                                     .minutesLeft = "2700",
                                                     .lineEnd = "\n"})}},
            .socket = 4,
            .board = "wwiv",
            .way = "WWIV, normal",
            .shell = "/bin/bash",
            .programName = "bin/zelphoria",
            .commandLimit = 79,
            .clientNegotiatesFirst = true,
            .clientCommands = {{"toggle outbinary", "Negotiating network ascii mode on output."},
                               {"send synch", ""},
                               {"toggle outbinary", "Negotiating binary mode on output."}},
            .typedEnd = " \xc3\xbf",
            .storedEnd = " \x98",
            .asksTerminal = true},
        // Maximus-NG names the raw TCP socket in DOOR32.SYS, one of the four
        // drop files it writes in the node's directory. The client stops
        // sending binary: Enter is CR NUL.
        BoardCase{
            .name = "MaximusNg",
            .dropDirectory = "run/tmp/node01",
            .dropFiles = {{"Dorinfo1.Def", DropFile("COM1")},
                          {"Door.Sys", DoorSysFile({})},
                          {"Chain.Txt", ChainFile("\r\n")},
                          {"door32.sys", Door32File({.commType = "2", .handle = "7"})}},
            .socket = 7,
            .board = "maximus",
            .way = "Maximus-NG",
            .clientNegotiatesFirst = false,
            .clientCommands = {{"toggle outbinary", "Negotiating network ascii mode on output."}},
            .typedEnd = " \xc3\xbf",
            .storedEnd = " \x98",
            .asksTerminal = true},
        // No board: inetd starts the README's script on port 23 for each
        // caller, which runs the door on the connection itself. The client
        // negotiates first, as on port 23, and sends UTF-8.
        BoardCase{.name = "Inetd",
                  .socket = 0,
                  .clientNegotiatesFirst = true,
                  .readmeScript = "and `/bbs/telnet-door`",
                  .author = "GUEST CALLER",
                  .typedEnd = " \xc3\xbf",
                  .storedEnd = " \x98"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
