// The sysop's log: one line an event, safe on a terminal, whole when many
// doors append at once, and never in the way of the door.

#include "platform/event_log.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ad_store_fixture.h"
#include "base/characters.h"
#include "base/cp437.h"
#include "data/ad_store_file.h"
#include "data/store_lock.h"
#include "door/drop_file.h"
#include "door/screens/screens.h"
#include "door/start_door.h"
#include "door_launch.h"
#include "drop_files.h"
#include "fake_host.h"
#include "screen_door.h"
#include "target_programs.h"
#include "temp_dir.h"
#include "tmux_terminals.h"

namespace zelphoria::testing {
namespace {

// Checks the event log at three levels. The first tests call LogSafeText, LogTime and FileEventLog
// directly and compare exact text. The middle ones run the door's code in this process with a
// RecordingEvents in place of the file, so they compare bare events in their order, without time,
// node or caller in front. The last ones start the built door in a scratch directory and read the
// files it leaves, or read a drop file for the node number that the log names.
struct SafeCase {
  const char* name;
  std::string text;
  bool quoted;
  std::string shown;
};

class LogSafeTextTest : public ::testing::TestWithParam<SafeCase> {};

TEST_P(LogSafeTextTest, ShowsNoControlAsItself) {
  EXPECT_EQ(LogSafeText(GetParam().text, GetParam().quoted), GetParam().shown);
}

// A lone 0x82 is not valid UTF-8, so it is read as code page 437 and shown as the bytes c3 a9,
// while c3 a9 in the input is kept. Quotes and backslashes are escaped only in quoted text: there
// a typed \x1b becomes \\x1b and cannot pass for an escaped ESC byte. Some literals are split
// because a hex escape takes in every hex digit after it, such as the b and e of "ber". The length
// 5 keeps the NUL inside the string.
INSTANTIATE_TEST_SUITE_P(
    Texts, LogSafeTextTest,
    ::testing::Values(
        SafeCase{"Plain", "MARY CALLER", false, "MARY CALLER"},
        SafeCase{"AnEscapeSequence", "Joe\x1b[2J\x1b]0;owned\x07", false,
                 "Joe\\x1b[2J\\x1b]0;owned\\x07"},
        SafeCase{"LineEndsThatWouldForgeALine", "Joe\r\n2026-01-01 forged", false,
                 "Joe\\x0d\\x0a2026-01-01 forged"},
        SafeCase{"DeleteAndNul",
                 std::string("a\x7f"
                             "b\0c",
                             5),
                 false, "a\\x7fb\\x00c"},
        SafeCase{"CodePage437Letters",
                 "Ren\x82 \x9a"
                 "ber",
                 false,
                 "Ren\xc3\xa9 \xc3\x9c"
                 "ber"},
        SafeCase{"Utf8Letters", "Ren\xc3\xa9", false, "Ren\xc3\xa9"},
        // An 8-bit CSI, written as UTF-8, starts a sequence on some terminals.
        SafeCase{"C1ControlInUtf8",
                 "a\xc2\x9b"
                 "2Jb",
                 false, "a\\u009b2Jb"},
        SafeCase{"RightToLeftOverride", "evil\xe2\x80\xaegnp.exe", false, "evil\\u202egnp.exe"},
        SafeCase{"QuotesAndBackslashesInAName", "say \"hi\" \\x1b", true, "say \\\"hi\\\" \\\\x1b"},
        SafeCase{"QuotesOutsideAName", "category 2 \"Cars\"", false, "category 2 \"Cars\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Characters that turn the text around them or hide it: escaped at both
// ends of each range, while the characters just beside a range print.
TEST(LogSafeText, EscapesTheDirectionalMarksAndIsolatesButNotTheirNeighbours) {
  const struct {
    char32_t character;
    bool escaped;
  } cases[] = {
      {0x061B, false}, {0x061C, true},  {0x061D, false},  // the Arabic letter mark
      {0x200A, false}, {0x200B, true},  {0x200E, true},   // zero-width marks,
      {0x200F, true},  {0x2010, false},                   // then LRM and RLM
      {0x2065, false}, {0x2066, true},  {0x2067, true},   // the isolates
      {0x2068, true},  {0x2069, true},  {0x206A, false},
  };
  for (const auto& c : cases) {
    std::string text = "a";
    AppendUtf8(text, c.character);
    text += "b";
    char escape[16];
    std::snprintf(escape, sizeof escape, "a\\u%04xb", static_cast<unsigned>(c.character));
    EXPECT_EQ(LogSafeText(text), c.escaped ? std::string(escape) : text)
        << "U+" << std::hex << static_cast<unsigned>(c.character);
  }
}

// What may not go out raw is escaped, and nothing else is: every character,
// and every byte that is no UTF-8 as its code-page-437 glyph. A character
// added to that judgement reaches the log too.
TEST(LogSafeText, EscapesExactlyWhatMayNotGoOutRaw) {
  const auto shown = [](char32_t character, const char* escapeFormat) {
    std::string text;
    if (!MayNotGoOutRaw(character)) {
      AppendUtf8(text, character);
      return text;
    }
    char escape[16];
    std::snprintf(escape, sizeof escape, escapeFormat, static_cast<unsigned>(character));
    return std::string(escape);
  };
  for (char32_t character = 0; character <= 0x10FFFF; ++character) {
    if (character >= 0xD800 && character <= 0xDFFF) continue;  // no UTF-8 for surrogates
    std::string text;
    AppendUtf8(text, character);
    ASSERT_EQ(LogSafeText(text), shown(character, character < 128 ? "\\x%02x" : "\\u%04x"))
        << "U+" << std::hex << static_cast<unsigned>(character);
  }
  for (int b = 128; b < 256; ++b) {
    ASSERT_EQ(LogSafeText(std::string(1, static_cast<char>(b))),
              shown(Cp437ToUnicode(static_cast<unsigned char>(b)), "\\u%04x"))
        << "byte " << b;
  }
}

// Sets TZ for one test and puts it back.
class TimeZone {
 public:
  // The old value is copied before setenv, which may overwrite what getenv's pointer refers to. TZ
  // belongs to the whole process, and tzset makes the C library take it up.
  explicit TimeZone(const char* zone) {
    if (const char* old = getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  // A TZ that was unset is removed again and not set to "", because an empty TZ means UTC and not
  // the system's zone.
  ~TimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// In a TZ string the sign counts westward, so "IST-5:30" lies east of UTC and shows as +05:30.
// 86400 + 60 seconds is 00:01 on January 2 in UTC, hence 05:31 there.
TEST(LogTime, IsLocalTimeWithItsOffsetAsIso8601) {
  {
    const TimeZone utc("UTC0");
    EXPECT_EQ(LogTime(0), "1970-01-01T00:00:00+00:00");
  }
  const TimeZone india("IST-5:30");
  EXPECT_EQ(LogTime(86400 + 60), "1970-01-02T05:31:00+05:30");
}

TEST(LogTime, GoesOnPast2038) {
  const TimeZone utc("UTC0");
  const long long seconds = 4102444800;  // 2100-01-01
  EXPECT_EQ(LogTime(static_cast<std::time_t>(seconds)), "2100-01-01T00:00:00+00:00");
}

// Catches what FileEventLog reports about its own trouble, so a test can count the warnings.
class WarningsLog : public ErrorLog {
 public:
  void Note(const std::string& line) override { notes.push_back(line); }
  std::vector<std::string> notes;
};

// A newline at the end gives no extra empty line, so the size is the number of events. A last line
// without a newline still counts.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FileEventLog, AppendsOneLineAnEventNamingTheNodeAndTheCaller) {
  TempDir dir;
  // The line written beforehand must survive, which shows that the log is opened to append.
  dir.Write("zelphoria.log", "an older line\n");
  const TimeZone utc("UTC0");
  WarningsLog warnings;
  // The clock is fixed at 60 seconds after the epoch, so with UTC each stamp is 00:01:00.
  FileEventLog log(dir.path() / "zelphoria.log", warnings, [] { return std::time_t{60}; });
  // Before SetCaller, node and caller are both logged as "-".
  log.Record("replaced a data file: zelpc.dat ...");
  // The name is logged in quotes with its own quotes escaped. The event text stands outside
  // quotes, so "Cars" keeps its plain ones.
  log.SetCaller("3", "Bad \"Guy\"\x1b[31m");
  log.Record("submitted ad 101 in category 1 \"Cars\"");
  EXPECT_EQ(dir.Read("zelphoria.log"),
            "an older line\n"
            "1970-01-01T00:01:00+00:00 node - - replaced a data file: zelpc.dat ...\n"
            "1970-01-01T00:01:00+00:00 node 3 \"Bad \\\"Guy\\\"\\x1b[31m\" submitted ad 101 in "
            "category 1 \"Cars\"\n");
  EXPECT_TRUE(warnings.notes.empty());
}

// Years of a busy board's lines: a log past 2 GiB takes the next one at
// its end, on every target.
TEST(FileEventLog, ALogPastTwoGibibytesTakesTheNextLine) {
  TempDir dir;
  const std::string path = (dir.path() / "zelphoria.log").string();
  // Sparse, by this machine's truncate: nothing of it is written.
  ASSERT_EQ(RunCommand({"truncate", "-s", "3G", path}).status, 0);
  const TimeZone utc("UTC0");
  WarningsLog warnings;
  FileEventLog log(path, warnings, [] { return std::time_t{60}; });
  log.Record("submitted ad 101");
  EXPECT_TRUE(warnings.notes.empty()) << warnings.notes.front();
  const std::string line = "1970-01-01T00:01:00+00:00 node - - submitted ad 101\n";
  EXPECT_EQ(RunCommand({"tail", "-c", std::to_string(line.size() + 1), path}).output,
            std::string(1, '\0') + line);
}

struct UnwritableCase {
  const char* name;
  std::string path;  // "DIR" stands for the test's directory
  std::string warning;
};

class UnwritableLog : public ::testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableLog, GivesOneWarningAndTheRecordsGoOn) {
  TempDir dir;
  std::string path = GetParam().path;
  // Only the first three characters are replaced: "DIR/none/zelphoria.log" becomes the temporary
  // path followed by "/none/zelphoria.log".
  if (path.rfind("DIR", 0) == 0) path = dir.path().string() + path.substr(3);
  WarningsLog warnings;
  FileEventLog log(path, warnings);
  // Three failing records must neither throw nor give more than one warning.
  for (int k = 0; k < 3; ++k) EXPECT_NO_THROW(log.Record("end of run, status 0"));
  ASSERT_EQ(warnings.notes.size(), 1u);
  const std::string& warning = warnings.notes[0];
  // A find at position 0 only is a test for a prefix. The system's reason inside the parentheses
  // is left unchecked, as its wording varies.
  EXPECT_EQ(warning.rfind("cannot " + GetParam().warning + " the log " + path + " (", 0), 0u)
      << warning;
  EXPECT_TRUE(warning.ends_with("); the run goes on without it")) << warning;
}

// /dev/full can be opened, but each write to it fails as on a full disk, so that case reaches the
// "write to" warning and the others stop at "open".
INSTANTIATE_TEST_SUITE_P(Paths, UnwritableLog,
                         ::testing::Values(UnwritableCase{"NoSuchDirectory",
                                                          "DIR/none/zelphoria.log", "open"},
                                           UnwritableCase{"ADirectory", "DIR", "open"},
                                           UnwritableCase{"AFullDisk", "/dev/full", "write to"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets the umask for one test and puts it back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The door gives a log it makes the permissions of its data files; a log
// that is there already is the sysop's, and keeps its own.
TEST(FileEventLog, ALogItMakesTakesTheGivenModeAndOneThatIsThereKeepsItsOwn) {
  const Umask mask(022);
  TempDir dir;
  WarningsLog warnings;
  int asked = 0;
  const auto groupMayWrite = [&asked](mode_t mode) {
    ++asked;
    return mode | S_IWGRP;
  };
  const auto made = dir.path() / "made.log";
  FileEventLog(made, warnings, {}, groupMayWrite).Record("one");
  EXPECT_EQ(ModeOf(made), 0664u);
  EXPECT_EQ(asked, 1);

  dir.Write("there.log", "");
  ASSERT_EQ(::chmod((dir.path() / "there.log").c_str(), 0600), 0);
  FileEventLog(dir.path() / "there.log", warnings, {}, groupMayWrite).Record("two");
  EXPECT_EQ(ModeOf(dir.path() / "there.log"), 0600u);
  EXPECT_EQ(asked, 1);

  // A link that leads to no file yet makes the file it names, as before.
  std::filesystem::create_symlink(dir.path() / "target.log", dir.path() / "link.log");
  FileEventLog(dir.path() / "link.log", warnings, {}, groupMayWrite).Record("three");
  EXPECT_EQ(LinesOf(dir.Read("target.log")).size(), 1u);
  EXPECT_EQ(warnings.notes, std::vector<std::string>{});
}

// Many doors with long names log at once: every line arrives whole.
TEST(FileEventLog, LinesOfSeveralDoorsAtOnceNeverMix) {
  constexpr int doors = 8;
  constexpr int linesEach = 300;
  TempDir dir;
  const std::filesystem::path path = dir.path() / "zelphoria.log";
  std::vector<pid_t> children;
  for (int d = 0; d < doors; ++d) {
    // Processes, not threads: each child opens the log for itself, as separate doors do, and
    // shares no lock or buffer in memory with the others.
    const pid_t child = fork();
    if (child == 0) {
      WarningsLog warnings;
      FileEventLog log(path, warnings);
      // The 2000 letters make each line longer than 2000 bytes, so a line written in pieces would
      // have a good chance of being split by another door.
      log.SetCaller(std::to_string(d), "Caller " + std::to_string(d) + std::string(2000, 'x'));
      for (int k = 0; k < linesEach; ++k) log.Record("submitted ad " + std::to_string(k));
      // _exit leaves without running the test program's own shutdown in the child. The status
      // carries the result, because a failed expectation in the child would not reach the parent's
      // count.
      _exit(warnings.notes.empty() ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(status, 0);
  }
  // The \1 demands the same digit in the name as in the node, so a line joined from two doors'
  // parts does not match even if its length is right.
  const std::regex whole(
      "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2} node ([0-9]) "
      "\"Caller \\1x{2000}\" submitted ad [0-9]+");
  std::map<std::string, int> linesOfNode;
  const std::vector<std::string> lines = LinesOf(ReadWholeFile(path));
  // 8 doors with 300 lines each give 2400. The counts by node below show in addition that no door
  // lost lines to another.
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(doors * linesEach));
  for (const std::string& line : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, whole)) << line.substr(0, 80);
    ++linesOfNode[match[1]];
  }
  for (int d = 0; d < doors; ++d) EXPECT_EQ(linesOfNode[std::to_string(d)], linesEach);
}

// ---- The events of a run ----

class RecordingEvents : public EventLog {
 public:
  void SetCaller(const std::string& node, const std::string& callerName) override {
    // The caller goes into the same list as the events, so a test also checks when the caller
    // became known.
    events.push_back("caller: node " + node + ", " + callerName);
  }
  void Record(const std::string& event) override { events.push_back(event); }
  std::vector<std::string> events;
};

// Members are built in the order they are declared: the machine needs the clock, the two
// references need the machine, and the host needs the console, machine, clock and directory, so it
// stays last.
class RunEvents : public ::testing::Test {
 protected:
  int Run() { return StartDoor(host).status; }

  TempDir dir;
  FakeClock clock;
  FakeMachine machine{clock};
  FakeKeyboard& keyboard = machine.keyboard;
  FakeWaiter& waiter = machine.waiter;
  ConsoleScreen console;
  RecordingEvents events;
  Host host{console, machine, clock, dir.path()};
};

TEST_F(RunEvents, TellWhoPostedAndRemovedWhatAndHowTheRunEnded) {
  host.events = &events;
  dir.Write("DORINFO1.DEF", StandardDropFile("COM0"));
  dir.Write("zelplng.dat", "A\r\nB\r\nC\r\n");
  dir.Write("zelpc.dat", " 1 \r\nCars\r\n 120 \r\n");
  // The run purges MARY CALLER's ad of 01-15-2026 before any key is used. JOE OTHER's is then ad
  // 101, and the new one becomes 102.
  dir.Write("zelpa.dat", AdStoreFile({{{"MARY CALLER", "Old bike", "", "", "01-15-2026"},
                                       {"JOE OTHER", "Van", "", "", "06-01-2026"}}}));
  // A new ad in Cars, then Remove Ad of 102 (the caller's own) and of 101,
  // which is not.
  for (const char key : std::string("s1Car for sale\r\r\ry")) keyboard.Type(std::string(1, key));
  for (const char* key : {"r", "1", "0", "2", "\r", "y", "x"}) keyboard.Type(key);
  // There is no "y" here: the ad belongs to someone else, so nothing is confirmed and no event is
  // expected for the attempt.
  for (const char* key : {"r", "1", "0", "1", "\r", "x", "q"}) keyboard.Type(key);

  EXPECT_EQ(Run(), 0);

  // The replaced file comes before the caller in the list because the texts are loaded before the
  // caller is known.
  EXPECT_EQ(events.events,
            (std::vector<std::string>{
                "replaced a data file: " + (dir.path() / "zelplng.dat").string() +
                    " ends before its line 26: its bytes are kept in zelplng.dat.bad, and the "
                    "English default texts take its place",
                "caller: node 1, MARY CALLER",
                "purged 1 expired ad",
                "submitted ad 102 in category 1 \"Cars\"",
                "removed ad 102 of \"MARY CALLER\" in category 1 \"Cars\", as its author",
                "end of run, status 0",
            }));

  // The operator removes the other caller's ad.
  events.events.clear();
  // The same host and directory are used again, so ad 101 is still there from the first run. The
  // texts file is whole by now and gives no event.
  dir.Write("DORINFO1.DEF", DropFileFor("Zelph BBS", "COM0", "2400 BAUD,N,8,1", "John", "Sysop"));
  for (const char* key : {"r", "1", "0", "1", "\r", "y", "x", "q"}) keyboard.Type(key);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(events.events,
            (std::vector<std::string>{
                "caller: node 1, John Sysop",
                "removed ad 101 of \"JOE OTHER\" in category 1 \"Cars\", as the operator",
                "end of run, status 0",
            }));
}

TEST(LockTimeout, IsLoggedForTheAdNotStoredAndTheAdNotRemoved) {
  ScreenDoor screen;
  RecordingEvents events;
  screen.context().events = &events;
  screen.context().lockWaitSeconds = 0.05;
  screen.directory.Write(adStoreFileName,
                         AdStoreFile({{}, {{"Ann Caller", "a", "", "", "06-01-2026"}}, {}, {}}));
  const DoorContext& context = screen.context();
  ASSERT_EQ(LoadAdStore(context.files, context.categories, screen.context().ads,
                        screen.context().adsStamp),
            LoadResult::loaded);
  const StoreLock otherProgram(SystemFiles(), screen.directory.path() / adStoreFileName, 1.0);

  screen.Type("Not now\r\r\ryk");
  SubmitAd(screen.context(), 1);
  screen.Type("201\ryk");
  RemoveAdScreen(screen.context());

  EXPECT_EQ(events.events,
            (std::vector<std::string>{
                "lock timeout: the new ad in category 1 \"Category 1\" was not stored",
                "lock timeout: ad 201 of \"Ann Caller\" in category 2 \"Category 2\" was not "
                "removed",
            }));
}

struct EndCase {
  const char* name;
  std::string port;
  WaitOutcome interruption;
  int status;
  std::string event;  // before the end; "" for none
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one from RunEvents.
class RunEnds : public RunEvents, public ::testing::WithParamInterface<EndCase> {};

TEST_P(RunEnds, AreLoggedWithTheirStatus) {
  host.events = &events;
  const EndCase& end = GetParam();
  dir.Write("DORINFO1.DEF", StandardDropFile(end.port));
  // The waiter hands this outcome to the run, which ends the session without a key being typed.
  waiter.interruptions.push_back(end.interruption);
  EXPECT_EQ(Run(), end.status);
  std::vector<std::string> expected = {"caller: node 1, MARY CALLER"};
  if (!end.event.empty()) expected.push_back(end.event);
  expected.push_back("end of run, status " + std::to_string(end.status));
  // The first run writes the defaults; their notes come first.
  ASSERT_GE(events.events.size(), expected.size());
  // Compares only the tail: with 5 events and 3 expected, entries 2 to 4. The size check above
  // keeps the start of that range from falling before the first event.
  EXPECT_EQ(
      std::vector<std::string>(events.events.end() - static_cast<std::ptrdiff_t>(expected.size()),
                               events.events.end()),
      expected);
}

// A signal gives 128 plus its number: 129 for SIGHUP (1) and 143 for SIGTERM (15). SIGTERM has no
// event of its own, only the end of the run.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunEnds,
    ::testing::Values(
        EndCase{"HangUp", "COM0", WaitOutcome::HungUp(), 1,
                "hang-up: wait for the caller's line: the line hung up"},
        EndCase{"Sighup", "COM0", WaitOutcome::Signal(SIGHUP), 129,
                "hang-up: the board sent SIGHUP"},
        EndCase{"Sigterm", "COM0", WaitOutcome::Signal(SIGTERM), 143, ""},
        EndCase{"ErrorReport", "COM7", WaitOutcome::InputReady(), 1,
                "error report: write to the caller: no port is open for the drop file's port "
                "\"COM7\"; the supported ports are COM0 (local), COM1 and COM2"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The built door ----

// Runs the built door in `node` with `arguments` and `environment`, its
// standard error into `errors`: the exit status.
int RunBuiltDoor(const TempDir& node, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::filesystem::path& errors) {
  std::vector<std::string> command = DoorCommand();
  command.insert(command.end(), arguments.begin(), arguments.end());
  const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = LaunchDoor(
      {command, DoorEnvironment(environment), node.path().string(), "/dev/null", errorFile});
  close(errorFile);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(BuiltDoor, LogsToTheOptionsFileElseTheEnvironmentsAndElseNowhere) {
  TempDir node;
  TempDir logs;
  node.Write("DORINFO1.DEF", StandardDropFile("COM7"));  // an error report at the first write
  const std::string fromEnvironment = (logs.path() / "environment.log").string();
  const std::string fromOption = (logs.path() / "option.log").string();
  // Kept out of the node's directory, whose names are compared exactly.
  const std::filesystem::path errors = logs.path() / "errors";

  EXPECT_EQ(RunBuiltDoor(node, {}, {}, errors), 1);
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"DORINFO1.DEF", "zelpa.dat", "zelpa.dat.lock",
                                                    "zelpc.dat", "zelplng.dat"}));
  EXPECT_EQ(logs.Names(), std::vector<std::string>{"errors"});

  EXPECT_EQ(RunBuiltDoor(node, {}, {"ZELPHORIA_LOG=" + fromEnvironment}, errors), 1);
  const std::vector<std::string> lines = LinesOf(ReadWholeFile(fromEnvironment));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find(" node 1 \"MARY CALLER\" error report: write to the caller: no port"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find(" node 1 \"MARY CALLER\" end of run, status 1"), std::string::npos);

  // With both given, the option wins: the environment's file stays at the two lines of the run
  // before.
  EXPECT_EQ(RunBuiltDoor(node, {"--log", fromOption}, {"ZELPHORIA_LOG=" + fromEnvironment}, errors),
            1);
  EXPECT_EQ(LinesOf(ReadWholeFile(fromEnvironment)).size(), 2u);
  EXPECT_EQ(LinesOf(ReadWholeFile(fromOption)).size(), 2u);
  EXPECT_EQ(ReadWholeFile(errors).find("log"), std::string::npos);
}

TEST(BuiltDoor, RunsTheSysopsCommandsWithTheirStatuses) {
  TempDir node;
  TempDir scratch;
  const std::filesystem::path errors = scratch.path() / "errors";
  node.Write("zelpc.dat", " 1 \r\nCars\r\n 120 \r\n");
  // The status of the command run under the lock is passed on as the door's own.
  EXPECT_EQ(RunBuiltDoor(node, {"--with-lock", "sh", "-c", "exit 5"}, {}, errors), 5);
  EXPECT_EQ(RunBuiltDoor(node, {"--list"}, {}, errors), 0);
  EXPECT_EQ(RunBuiltDoor(node, {"--remove", "101"}, {}, errors), 1);
  EXPECT_EQ(ReadWholeFile(errors), "zelphoria: there is no ad 101\n");
  EXPECT_EQ(RunBuiltDoor(node, {"--check"}, {}, errors), 1);  // no zelplng.dat, no zelpa.dat
  // None of the four commands creates the missing data files; only the lock file is new.
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"zelpa.dat.lock", "zelpc.dat"}));
}

// ---- The node the log names ----

struct NodeCase {
  const char* name;
  std::string fileName;
  std::string bytes;
  std::optional<int> node;
};

class DropFileNode : public ::testing::TestWithParam<NodeCase> {};

TEST_P(DropFileNode, IsTheOneTheDropFileNames) {
  TempDir dir;
  dir.Write(GetParam().fileName, GetParam().bytes);
  const DropFileRead read = ReadDropFileAt(dir.path() / GetParam().fileName);
  ASSERT_TRUE(read.drop) << read.failure;
  EXPECT_EQ(read.drop->nodeNumber, GetParam().node);
}

std::string DoorSysOfNode(const std::string& node) {
  std::string bytes = DoorSysFile({});
  std::size_t at = 0;
  for (int line = 1; line < 4; ++line) at = bytes.find("\r\n", at) + 2;
  return bytes.replace(at, bytes.find("\r\n", at) - at, node);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DropFileNode,
    ::testing::Values(NodeCase{"Door32Line11", "DOOR32.SYS", Door32File({}), 1},
                      NodeCase{"DoorSysLine4", "DOOR.SYS", DoorSysOfNode("12"), 12},
                      NodeCase{"DoorSysOfNoNode", "DOOR.SYS", DoorSysOfNode("0"), std::nullopt},
                      NodeCase{"DorinfoName", "dorinfo3.def", StandardDropFile("COM1"), 3},
                      NodeCase{"DorinfoOfALetter", "DORINFOA.DEF", StandardDropFile("COM1"), 11},
                      NodeCase{"AnotherName", "drop.txt", StandardDropFile("COM1"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
