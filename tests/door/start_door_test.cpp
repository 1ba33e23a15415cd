#include "door/start_door.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "base/door_error.h"
#include "door/drop_file.h"
#include "drop_files.h"
#include "fake_host.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

const std::set<std::string> watchedNames = {"zelplng.dat", "zelpc.dat", "zelpa.dat",
                                            "DORINFO1.DEF"};

// Reports, in order, each read ("read NAME": the file is opened) and each
// completed write ("write NAME": a file is renamed into place) of the door's
// files in a directory.
class FileActivity {
 public:
  explicit FileActivity(const std::filesystem::path& directory)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0 || ::inotify_add_watch(fd_, directory.c_str(), IN_OPEN | IN_MOVED_TO) < 0) {
      ADD_FAILURE() << "inotify: " << std::strerror(errno);
    }
  }
  ~FileActivity() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileActivity(const FileActivity&) = delete;
  FileActivity& operator=(const FileActivity&) = delete;

  std::vector<std::string> Events() const {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) return events;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || (event->mask & IN_ISDIR) != 0) continue;
        const std::string name = event->name;
        if (watchedNames.count(name) == 0) continue;
        events.push_back(((event->mask & IN_MOVED_TO) != 0 ? "write " : "read ") + name);
      }
    }
  }

 private:
  int fd_;
};

std::string ConsoleText(const ConsoleScreen& console) {
  std::string text;
  for (int row = 1; row <= ConsoleScreen::rows; ++row) text += console.RowText(row) + "\n";
  return text;
}

bool IsBlank(const ConsoleScreen& console) {
  return ConsoleText(console).find_first_not_of(" \n") == std::string::npos;
}

std::string Padded(const std::string& text) {
  return text + std::string(ConsoleScreen::columns - text.size(), ' ');
}

class StartDoorTest : public ::testing::Test {
 protected:
  int Run() {
    end = StartDoor(host);
    return end.status;
  }
  std::string Console() const { return ConsoleText(console); }

  TempDir dir;
  FakeClock clock;
  FakeMachine machine = RecordingMachine();
  FakeKeyboard& keyboard = machine.keyboard;
  FakeWaiter& waiter = machine.waiter;
  FakeView& view = machine.view;
  // Whether the three data files existed when each frame was shown.
  std::vector<bool> dataFilesAtFrame;
  ConsoleScreen console;
  RecordedLine& line = machine.line;
  Host host{console, machine, clock, dir.path()};
  RunEnd end;  // of the last Run

 private:
  FakeMachine RecordingMachine() {
    FakeMachine recording(clock);
    recording.view.keepFrames = true;
    recording.view.onShow = [this] {
      dataFilesAtFrame.push_back(dir.Exists("zelplng.dat") && dir.Exists("zelpc.dat") &&
                                 dir.Exists("zelpa.dat"));
    };
    return recording;
  }
};

TEST_F(StartDoorTest, FirstRunWritesTheDataFilesInOrderStartingOverEachTime) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM0"));
  keyboard.Type("q");
  const FileActivity activity(dir.path());

  EXPECT_EQ(Run(), 0);

  // Each fresh start reads every file from the first again.
  EXPECT_EQ(activity.Events(), (std::vector<std::string>{
                                   "write zelplng.dat",
                                   "read zelplng.dat",
                                   "write zelpc.dat",
                                   "read zelplng.dat",
                                   "read zelpc.dat",
                                   "write zelpa.dat",
                                   "read zelplng.dat",
                                   "read zelpc.dat",
                                   "read zelpa.dat",
                                   "read DORINFO1.DEF",
                               }));
  EXPECT_NE(console.RowText(1).find("Zelphoria Classified Ads"), std::string::npos);
  EXPECT_NE(console.RowText(3).find("1) Category 1"), std::string::npos);
  EXPECT_NE(Console().find("Bye..."), std::string::npos);
  EXPECT_TRUE(line.opened.empty());
}

TEST_F(StartDoorTest, LaterRunsOnlyReadTheFiles) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM0"));
  keyboard.Type("q");
  ASSERT_EQ(Run(), 0);
  const std::string store = dir.Read("zelpa.dat");
  keyboard.Type("q");
  const FileActivity activity(dir.path());

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(activity.Events(), (std::vector<std::string>{"read zelplng.dat", "read zelpc.dat",
                                                         "read zelpa.dat", "read DORINFO1.DEF"}));
  EXPECT_EQ(dir.Read("zelpa.dat"), store);
}

TEST_F(StartDoorTest, CallerQuitsOverTheLine) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM1", "19200 BAUD"));
  machine.callerTypes = "Q";
  machine.typedAfter = 1.0;

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(line.opened, (std::vector<ConnectionRequest>{SerialLineRequest{1, 19200}}));
  EXPECT_TRUE(line.closed);
  ASSERT_FALSE(line.writes.empty());
  EXPECT_EQ(line.writes.back(), "Bye...\r");
}

TEST_F(StartDoorTest, MissingDropFileShowsTheMessageAfterTheDataFilesAndWaitsForAKey) {
  const double lateKey = clock.now + 1000.0;  // far past the idle limit
  keyboard.Type(std::string("\0;", 2), lateKey);

  EXPECT_EQ(Run(), 0);

  ASSERT_FALSE(view.frames.empty());
  const ConsoleScreen& first = view.frames.front();
  EXPECT_TRUE(dataFilesAtFrame.front());
  EXPECT_EQ(first.RowText(1), Padded(dropFileMessage));
  EXPECT_EQ(first.cursorRow(), 2);
  EXPECT_EQ(first.cursorColumn(), 1);
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_GE(clock.now, lateKey);
  EXPECT_TRUE(console == first);  // nothing after the message
  EXPECT_TRUE(line.opened.empty());
}

TEST_F(StartDoorTest, MissingDropFileWithoutKeyboardEndsAtOnce) {
  machine.hasKeyboard = false;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(console.RowText(1), Padded(dropFileMessage));
}

// A keyboard whose terminal hung up gives no key to wait for.
TEST_F(StartDoorTest, MissingDropFileWithTheKeyboardHungUpEndsAtOnce) {
  keyboard.HangUp();
  const double start = clock.now;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(console.RowText(1), Padded(dropFileMessage));
  EXPECT_EQ(clock.now, start);
}

// The board's log still learns why the door stopped when a signal ends the
// wait for the operator's key.
TEST_F(StartDoorTest, SignalWhileTheDropFileMessageWaitsKeepsTheMessage) {
  waiter.interruptions.push_back(WaitOutcome::Signal(SIGTERM));
  EXPECT_EQ(Run(), 128 + SIGTERM);
  EXPECT_EQ(end.message.rfind(dropFileMessage, 0), 0u) << end.message;
}

TEST_F(StartDoorTest, SevenLineDropFileShowsTheMessage) {
  dir.Write("DORINFO1.DEF",
            "Zelph BBS\r\nJohn\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\n");
  keyboard.Type("x");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(console.RowText(1), Padded(dropFileMessage));
  EXPECT_TRUE(line.opened.empty());
}

// Every frame's text, to look for what the operator was shown at any point.
std::string AllFrames(const std::vector<ConsoleScreen>& frames) {
  std::string text;
  for (const auto& frame : frames) text += ConsoleText(frame);
  return text;
}

// The start-up purges in memory only: an ad past its category's expiry age
// shows neither on the board nor in Remove Ad, and its bytes stay in
// zelpa.dat until the next save writes the store.
TEST_F(StartDoorTest, ExpiredAdShowsNowhereAndLeavesTheFileWithTheNextSave) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM0"));
  keyboard.Type("q");
  ASSERT_EQ(Run(), 0);  // the default files: four categories of 120 days
  const PostedAd expired{"MARY CALLER", "Old bike", "", "", "01-15-2026"};  // 152 days
  const PostedAd current{"MARY CALLER", "New bike", "", "", "06-01-2026"};  // 14 days
  const std::string store = AdStoreFile({{expired, current}, {}, {}, {}});
  dir.Write("zelpa.dat", store);
  view.frames.clear();
  // The board of category 1; Remove Ad of 101 (declined) and of 102; quit.
  for (const char* key : {"1", "x", "r", "1", "0", "1", "\r", "n", "x"}) keyboard.Type(key);
  for (const char* key : {"r", "1", "0", "2", "\r", "x", "q"}) keyboard.Type(key);

  EXPECT_EQ(Run(), 0);

  const std::string shown = AllFrames(view.frames);
  EXPECT_EQ(shown.find("Old bike"), std::string::npos);
  EXPECT_NE(shown.find("New bike"), std::string::npos);
  EXPECT_NE(shown.find("That ad does not exist."), std::string::npos);  // 102: no second ad
  EXPECT_EQ(dir.Read("zelpa.dat"), store);

  // Submitting an ad saves the store: the expired ad is gone from the file.
  for (const char key : std::string("s1Car for sale\r\r\ryq")) keyboard.Type(std::string(1, key));
  EXPECT_EQ(Run(), 0);
  const PostedAd submitted{"MARY CALLER", "Car for sale", "", "", clock.today};
  EXPECT_EQ(dir.Read("zelpa.dat"), AdStoreFile({{current, submitted}, {}, {}, {}}));
}

// Any failure inside the purge ends the run as a missing drop file does.
TEST_F(StartDoorTest, FailureInsideThePurgeShowsTheDropFileMessage) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM1"));
  dir.Write("zelpa.dat", AdStoreFile({{{"MARY CALLER", "Bike", "", "", "06-01-2026"}}}));
  clock.todayFails = true;
  keyboard.Type("x");

  EXPECT_EQ(Run(), 0);

  EXPECT_EQ(console.RowText(1), Padded(dropFileMessage));
  EXPECT_EQ(keyboard.pending(), 0u);
  EXPECT_TRUE(line.opened.empty());
}

TEST_F(StartDoorTest, PortThatCannotBeOpenedEndsWithAnErrorReport) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM2"));
  machine.failure = "open /dev/ttyS1: No such file or directory";

  EXPECT_NE(Run(), 0);

  EXPECT_EQ(line.opened, (std::vector<ConnectionRequest>{SerialLineRequest{2, 2400}}));
  EXPECT_NE(Console().find("open /dev/ttyS1: No such file or directory"), std::string::npos);
  EXPECT_EQ(Console().find("Zelphoria Classified Ads"), std::string::npos);
  for (std::size_t frame = 0; frame + 1 < view.frames.size(); ++frame) {
    EXPECT_TRUE(IsBlank(view.frames[frame]));
  }
}

// A connection the command line names is made before the data files are
// read: a board that refuses it gets a status of its own for its log, and
// no file is left behind.
TEST_F(StartDoorTest, BoardThatRefusesTheConnectionEndsWith69AndLeavesNoFile) {
  TempDir board;
  board.Write("door32.sys", Door32File({.commType = "2", .handle = "-1"}));
  host.dropFile = board.path() / "door32.sys";
  host.connection = ConnectRequest{"127.0.0.1", 2323};
  machine.failure = "connect to the board at 127.0.0.1:2323: Connection refused";
  machine.failureIsUnavailable = true;

  EXPECT_EQ(Run(), connectionUnavailableStatus);

  EXPECT_EQ(end.message, *machine.failure);
  EXPECT_NE(Console().find(*machine.failure), std::string::npos) << Console();
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(line.opened, (std::vector<ConnectionRequest>{ConnectRequest{"127.0.0.1", 2323}}));
}

// The board hangs up (SIGTERM) while the door still waits for it to take
// the connection.
TEST_F(StartDoorTest, SignalWhileTheConnectionIsMadeEndsWithItsStatus) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM1"));
  host.connection = ConnectRequest{"127.0.0.1", 2323};
  machine.onOpen = [](FakePort&) { throw LineWriteInterrupted{SIGTERM}; };

  EXPECT_EQ(Run(), 128 + SIGTERM);
}

TEST_F(StartDoorTest, UnsupportedPortEndsAtTheFirstRemoteWrite) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM3"));

  EXPECT_NE(Run(), 0);

  EXPECT_TRUE(line.opened.empty());
  const std::string report = Console();
  EXPECT_NE(report.find("COM3"), std::string::npos);
  EXPECT_NE(report.find("COM1"), std::string::npos);
  EXPECT_NE(report.find("COM2"), std::string::npos);
}

TEST_F(StartDoorTest, IdleLimitEndsTheRunWithTheLineClosed) {
  dir.Write("DORINFO1.DEF", StandardDropFile("COM1"));
  const double start = clock.now;

  EXPECT_EQ(Run(), 0);

  EXPECT_GT(clock.now - start, TerminalChannel::idleLimitSeconds);
  EXPECT_EQ(line.opened, (std::vector<ConnectionRequest>{SerialLineRequest{1, 2400}}));
  EXPECT_TRUE(line.closed);
  EXPECT_NE(line.stream().find("Zelphoria Classified Ads"), std::string::npos);
}

TEST_F(StartDoorTest, DataFileThatCannotBeWrittenEndsWithAnErrorReport) {
  // A directory in the category file's place: the language file is written
  // first, the category file cannot be, and the ad store is never reached.
  std::filesystem::create_directory(dir.path() / "zelpc.dat");
  dir.Write("DORINFO1.DEF", StandardDropFile("COM0"));

  EXPECT_NE(Run(), 0);

  EXPECT_TRUE(dir.Exists("zelplng.dat"));
  EXPECT_FALSE(dir.Exists("zelpa.dat"));
  EXPECT_NE(Console().find("zelpc.dat"), std::string::npos);
}

// Counted from the door's start: a caller who keeps pressing keys is
// ended when the drop file's minutes are up, as the idle limit ends a run.
TEST_F(StartDoorTest, CallersTimeEndsARunThatKeepsGettingKeys) {
  dir.Write("DORINFO1.DEF", DropFile({.port = "COM0", .minutesLeft = "3"}));
  const double start = clock.now;
  for (int n = 1; n <= 20; ++n) keyboard.Type("x", start + 30.0 * n);

  EXPECT_EQ(Run(), 0);

  EXPECT_GT(clock.now - start, 180.0);
  EXPECT_LT(clock.now - start, 180.1);
  EXPECT_EQ(keyboard.pending(), 14u);
  EXPECT_EQ(Console().find("Bye..."), std::string::npos);
  EXPECT_NE(Console().find("Zelphoria Classified Ads"), std::string::npos);
}

// A drop file named on the command line that is not there: the message,
// the path and the reason under it, a status a board can log, and not a
// file made in the working directory.
TEST_F(StartDoorTest, NamedDropFileNotThereSaysWhereAndWhyAndMakesNoFile) {
  TempDir board;
  board.Write("CHAIN.TXT", "1\r\n");
  const struct {
    const char* name;
    std::filesystem::path dropFile;
    std::string reason;
  } cases[] = {
      {"MissingFile", board.path() / "nosuch" / "DOOR32.SYS",
       (board.path() / "nosuch" / "DOOR32.SYS").string() + ": No such file or directory"},
      {"DirectoryWithoutOne", board.path(),
       board.path().string() +
           ": no drop file in it (looked for DOOR32.SYS, DOOR.SYS, DORINFO2.DEF or DORINFO1.DEF, "
           "in any case)"},
  };
  for (const auto& c : cases) {
    host.dropFile = c.dropFile;
    host.nodeNumber = 2;
    keyboard.Type("x");

    EXPECT_EQ(Run(), dropFileNotReadStatus) << c.name;

    EXPECT_EQ(console.RowText(1), Padded(dropFileMessage)) << c.name;
    std::string underIt;  // the rows after the message, run together as they wrap
    for (int row = 2; row <= ConsoleScreen::rows; ++row) underIt += console.RowText(row);
    EXPECT_EQ(underIt.rfind(c.reason, 0), 0u) << Console();
    EXPECT_EQ(end.message, std::string(dropFileMessage) + " (" + c.reason + ")") << c.name;
    EXPECT_TRUE(dir.Names().empty()) << c.name;
    EXPECT_TRUE(line.opened.empty()) << c.name;
  }
}

// A socket handed over in DOOR32.SYS, or a connection named on the
// command line, is where the caller is; the command line wins, and its
// caller is remote even where the drop file's port says local.
TEST_F(StartDoorTest, SocketOrCommandLineNamesTheConnection) {
  const struct {
    std::string dropFileName;
    std::string dropFile;
    std::optional<ConnectionRequest> commandLine;
    ConnectionRequest opened;
  } cases[] = {
      {"DOOR32.SYS", Door32File({.commType = "2", .handle = "4"}), std::nullopt, SocketRequest{4}},
      {"DOOR32.SYS", Door32File({.commType = "2", .handle = "-1"}), std::nullopt,
       StandardStreamsRequest{}},
      {"DOOR32.SYS", Door32File({.commType = "2", .handle = "4"}), StandardStreamsRequest{},
       StandardStreamsRequest{}},
      {"DORINFO1.DEF", StandardDropFile("COM0"), SocketRequest{3}, SocketRequest{3}},
      {"DOOR32.SYS", Door32File({.commType = "0", .handle = "-1"}), ConnectRequest{"::1", 2323},
       ConnectRequest{"::1", 2323}},
  };
  for (const auto& c : cases) {
    TempDir node;
    node.Write(c.dropFileName, c.dropFile);
    host.dropFile = node.path();
    host.connection = c.commandLine;
    line.opened.clear();
    machine.callerTypes = "Q";
    machine.typedAfter = 1.0;

    line.keptOpen.clear();
    EXPECT_EQ(Run(), 0) << end.message;

    EXPECT_EQ(line.opened, (std::vector<ConnectionRequest>{c.opened})) << c.dropFile;
    // What the board left open goes before, all but that connection.
    EXPECT_EQ(line.keptOpen, (std::vector<std::optional<ConnectionRequest>>{c.opened}));
    ASSERT_FALSE(line.writes.empty());
    EXPECT_EQ(line.writes.back(), "Bye...\r");
  }
}

// A drop file that says the caller has no ANSI gets the plain text; a
// terminal named on the command line or in the environment wins.
TEST_F(StartDoorTest, DropFileWithoutAnsiAsksForPlainTextUnlessTheTerminalIsNamed) {
  const struct {
    std::string dropFileName;
    std::string dropFile;
    bool named;
    std::vector<CallerTerminal> told;
  } cases[] = {
      {"DOOR32.SYS", Door32File({.emulation = "0"}), false, {CallerTerminal::ascii}},
      {"DOOR.SYS", DoorSysFile({.graphics = "NG"}), false, {CallerTerminal::ascii}},
      {"DOOR32.SYS", Door32File({.emulation = "0"}), true, {}},
      {"DOOR32.SYS", Door32File({.emulation = "1"}), false, {}},
      {"DORINFO1.DEF", DropFile({.graphics = "0"}), false, {}},
  };
  for (const auto& c : cases) {
    TempDir node;
    node.Write(c.dropFileName, c.dropFile);
    host.dropFile = node.path();
    host.callerTerminal = c.named ? std::optional(CallerTerminal::cp437) : std::nullopt;
    line.terminals.clear();
    line.opened.clear();
    machine.callerTypes = "Q";
    EXPECT_EQ(Run(), 0) << end.message;
    EXPECT_EQ(line.terminals, c.told) << c.dropFile;
    EXPECT_EQ(line.opened.size(), 1u);
  }
}

// --sysop-level: the caller of that level or more may remove any ad.
TEST_F(StartDoorTest, SysopLevelLetsTheCallerRemoveAnotherCallersAd) {
  const struct {
    std::optional<int> sysopLevel;
    const char* answer;
  } cases[] = {{30, "Ad removed!"},
               {31, "You did not write that ad."},
               {std::nullopt, "You did not write that ad."}};
  for (const auto& c : cases) {
    dir.Write("DORINFO1.DEF", DropFile({.port = "COM0", .securityLevel = "30"}));
    dir.Write("zelpa.dat", AdStoreFile({{{"Ann Other", "Bike", "", "", "06-01-2026"}}}));
    host.sysopLevel = c.sysopLevel;
    for (const char* key : {"r", "1", "0", "1", "\r", "y", " ", "q"}) keyboard.Type(key);
    view.frames.clear();

    EXPECT_EQ(Run(), 0);

    EXPECT_NE(AllFrames(view.frames).find(c.answer), std::string::npos)
        << c.sysopLevel.value_or(-1);
  }
}

// Two fresh starts for each file are allowed; the third rewrite of one
// file stops the start-up.
TEST(FreshStarts, StopsWhenOneFileKeepsBeingRewritten) {
  FreshStarts freshStarts("/node");
  for (int round = 1; round <= 2; ++round) {
    for (const char* file : {"zelplng.dat", "zelpc.dat", "zelpa.dat"}) {
      EXPECT_NO_THROW(freshStarts.NoteRewrite(file)) << file << ", rewrite " << round;
    }
  }
  try {
    freshStarts.NoteRewrite("zelpc.dat");
    FAIL() << "a file rewritten again and again must stop the start-up";
  } catch (const DoorError& error) {
    EXPECT_STREQ(error.what(),
                 "start the door: /node/zelpc.dat was written with its defaults 3 times and never "
                 "read back; the directory does not keep what is written to it");
  }
}

}  // namespace
}  // namespace zelphoria::testing
