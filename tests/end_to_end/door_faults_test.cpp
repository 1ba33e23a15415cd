// The built door under faults: killed in the middle of a save, the caller
// hanging up in the middle of a screen, the run ended by a signal, and a
// save into a directory that cannot be written or onto a full disk. After
// each, the data files hold what the last completed save wrote.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <termios.h>

#include <array>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "caller_script.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "door_process.h"
#include "drop_files.h"
#include "target_programs.h"
#include "temp_dir.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

constexpr const char* callerName = "Joe Caller";
constexpr const char* strace = "/usr/bin/strace";
// A hung-up line ends the run within about a second; the rest is room for a
// loaded machine or a sanitized build.
constexpr double hangUpSeconds = 2.0;

void AddAd(AdStore& store, int category, const std::string& author, const AdLines& lines) {
  AdCategory& ads = store.category(category);
  Ad& ad = ads.slot(++ads.adCount);
  ad.field(1) = author;
  for (int n = 1; n <= 3; ++n) ad.field(n + 1) = lines[static_cast<std::size_t>(n - 1)];
  ad.field(5) = TodayAsDoorWritesIt();
}

// What SaveAdStore writes for `store`.
std::string StoreBytes(const CategoryTable& categories, const AdStore& store) {
  TempDir scratch;
  SaveAdStore(NodeDirectory(scratch.path()), categories, store);
  return scratch.Read(adStoreFileName);
}

AdLines NumberedAd(int number) {
  return {"Ad number " + std::to_string(number), "second line", "third line"};
}

const std::string lockFileName = std::string(adStoreFileName) + lockFileSuffix;

// Every file of a directory, name to bytes.
using Snapshot = std::map<std::string, std::string>;

class DoorFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    const NodeDirectory files(node.path());
    WriteDefaultLanguageFile(files);
    WriteDefaultCategoryFile(files);
    LoadCategoryTable(files, categories);
    // Category 1 runs over a board page; the others hold an ad or none.
    for (int n = 1; n <= 12; ++n) AddAd(store, 1, "Ann Lee", NumberedAd(n));
    AddAd(store, 2, "Bo Dent", {"Lamp, \"brass\"", "", "  call after six"});
    SaveAdStore(files, categories, store);
    node.Write("DORINFO1.DEF", DropFile("COM1"));
    initial = Files();
  }

  // The store's lock file, empty, is left out: it is there from the first
  // change on.
  Snapshot Files() const {
    Snapshot files;
    for (const std::string& name : node.Names()) {
      if (name != lockFileName) files[name] = node.Read(name);
    }
    return files;
  }

  // The store after the caller submits `lines` into `category`.
  std::string StoreWith(int category, const AdLines& lines) const {
    AdStore after = store;
    AddAd(after, category, callerName, lines);
    return StoreBytes(categories, after);
  }

  // The store must load as it is, without a backup or a rewrite.
  void ExpectStoreLoadsWhole() const {
    const std::string before = node.Read(adStoreFileName);
    AdStore loaded;
    EXPECT_EQ(LoadAdStore(NodeDirectory(node.path()), categories, loaded), LoadResult::loaded);
    EXPECT_FALSE(node.Exists(std::string(adStoreFileName) + ".bad"));
    EXPECT_EQ(node.Read(adStoreFileName), before);
  }

  void SubmitAndAwaitFailure(DoorProcess& door, std::string& report) const;
  void ExpectSaveFailure(DoorProcess& door, const std::string& reason) const;

  TempDir node;
  TempDir scratch;  // traces and the like, outside the node directory
  CategoryTable categories;
  AdStore store;
  Snapshot initial;
};

// ---- Killed during a save ----

const AdLines submitted = {"Bicycle, red", "3 gears", "call 555-0134"};
constexpr const char* storePath = "<the store's path>";
constexpr const char* lastStoreLook = "<the number of the run's last look at the store>";

// A save writes a temporary file, flushes it and renames it over the store,
// so the store itself is never written in place. Each case kills the door
// on entry to one system call of that save, chosen with strace's fault
// injection; the door makes no such call before the save.
struct KillCase {
  const char* name;
  std::vector<std::string> injection;  // empty: the write of the new store's bytes
  bool newStoreExpected;
};

class KilledDuringASave : public DoorFaults, public ::testing::WithParamInterface<KillCase> {
 protected:
  // Runs the door under strace, submits the ad and answers yes; returns the
  // exit status. `killMayComeEarly`: the injection may end the door before
  // the question, which is then no failure of this run.
  std::optional<int> RunSubmit(const std::vector<std::string>& straceOptions,
                               const std::string& log, bool killMayComeEarly = false) {
    std::vector<std::string> tracer = {strace, "-y", "-s", "0", "-o", log};
    tracer.insert(tracer.end(), straceOptions.begin(), straceOptions.end());
    DoorOptions options;
    options.tracer = std::move(tracer);
    DoorProcess door(node.path(), options);
    const bool asked = AwaitMenu(door) && EnterAd(door, 2, submitted);
    if (!killMayComeEarly) {
      EXPECT_TRUE(asked);
    }
    if (asked) {
      door.Send("y");
      if (door.AwaitCaller("Remove Ad")) door.Send("q");
    }
    return door.AwaitExit();
  }

  // Whether the last write in a trace, the one the kill hit, was into the
  // store or a temporary file named after it.
  static bool KilledWriteNamesTheStore(const std::string& trace) {
    const std::size_t lastWrite = trace.rfind("\nwrite(");
    if (lastWrite == std::string::npos) return false;
    const std::size_t lineEnd = trace.find('\n', lastWrite + 1);
    return trace.substr(lastWrite, lineEnd - lastWrite).find(adStoreFileName) != std::string::npos;
  }

  // How often a run that is not killed looks at the store (stat), from
  // start-up to the save.
  int StoreLookCount() {
    const std::string log = (scratch.path() / "looks.log").string();
    EXPECT_EQ(RunSubmit({"-P", (node.path() / adStoreFileName).string(), "-e",
                         std::string("trace=") + statCalls},
                        log),
              0);
    // Undo that run's save and its new lock file, whose making looks at
    // the store too.
    node.Write(adStoreFileName, initial.at(adStoreFileName));
    std::filesystem::remove(node.path() / lockFileName);
    std::ifstream trace(log);
    int count = 0;
    for (std::string line; std::getline(trace, line);) {
      if (TracedCallIsOneOf(line, statCalls)) ++count;
    }
    return count;
  }

  // The position, among the door's write calls, of the first that writes the
  // new store's bytes, from a run that is not killed.
  int StoreWriteNumber() {
    const std::string log = (scratch.path() / "writes.log").string();
    EXPECT_EQ(RunSubmit({"-e", "trace=write"}, log), 0);
    std::ifstream trace(log);
    int number = 0;
    for (std::string line; std::getline(trace, line);) {
      if (line.rfind("write(", 0) != 0) continue;
      ++number;
      // Into the store or into a temporary file named after it.
      if (line.find(adStoreFileName) != std::string::npos) return number;
    }
    ADD_FAILURE() << "no write of the store in the trace";
    return 0;
  }
};

TEST_P(KilledDuringASave, StoreHoldsTheOldOrTheNewAdsWhole) {
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "no strace";
  std::vector<std::string> injection = GetParam().injection;
  for (std::size_t i = 0; i < injection.size(); ++i) {
    if (injection[i] == storePath) injection[i] = (node.path() / adStoreFileName).string();
    if (injection[i] == lastStoreLook) {
      injection[i - 1] += std::to_string(StoreLookCount());
      injection.erase(injection.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  const std::string log = (scratch.path() / "killed.log").string();
  if (injection.empty()) {
    // The position of the store's write among the door's writes can move
    // from run to run (a sanitized build makes writes of its own), so a run
    // whose kill hit another write is tried again.
    for (int attempt = 1;; ++attempt) {
      const int number = StoreWriteNumber();
      ASSERT_GT(number, 0);
      node.Write(adStoreFileName, initial.at(adStoreFileName));  // undo that run's save
      const std::vector<std::string> atThatWrite = {
          "-e", "trace=write", "-e", "inject=write:signal=SIGKILL:when=" + std::to_string(number)};
      const std::optional<int> status = RunSubmit(atThatWrite, log, true);
      if (KilledWriteNamesTheStore(scratch.Read("killed.log")) || attempt == 5) {
        EXPECT_EQ(status, killedBy + SIGKILL) << scratch.Read("killed.log");
        break;
      }
      node.Write(adStoreFileName, initial.at(adStoreFileName));
    }
    EXPECT_TRUE(KilledWriteNamesTheStore(scratch.Read("killed.log"))) << scratch.Read("killed.log");
  } else {
    EXPECT_EQ(RunSubmit(injection, log), killedBy + SIGKILL) << scratch.Read("killed.log");
  }
  EXPECT_NE(scratch.Read("killed.log").find("+++ killed by SIGKILL +++"), std::string::npos);

  const std::string expected =
      GetParam().newStoreExpected ? StoreWith(2, submitted) : initial.at(adStoreFileName);
  EXPECT_EQ(node.Read(adStoreFileName), expected);
  for (const char* name : {languageFileName, categoryFileName, "DORINFO1.DEF"}) {
    EXPECT_EQ(node.Read(name), initial.at(name)) << name;
  }
  ExpectStoreLoadsWhole();
}

std::vector<KillCase> KillCases() {
  return {
      {"AtTheWriteOfTheNewBytes", {}, false},
      {"AtTheFlushOfTheNewBytes",
       {"-e", "trace=fsync", "-e", "inject=fsync:signal=SIGKILL:when=1"},
       false},
      // Of a save's calls only its look at the old store's mode and the rename
      // name the store, and strace -P matches a rename by its source alone.
      // Before the save the door looks at the store too (to read it afresh);
      // the save's look is the last of the run.
      {"WhenTheSaveFirstNamesTheStore",
       {"-P", storePath, "-e",
        std::string("inject=") + statCalls + ":signal=SIGKILL:when=", lastStoreLook},
       false},
      {"AtTheRenameOverTheStore", AtEachRename("signal=SIGKILL"), false},
      {"AfterTheRename", {"-e", "trace=fsync", "-e", "inject=fsync:signal=SIGKILL:when=2"}, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledDuringASave, ::testing::ValuesIn(KillCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Four ads submitted one after another, the door killed at a random moment
// around one of the saves: the store is always the one before or the one
// after that save.
TEST_F(DoorFaults, KilledAtRandomMomentsTheStoreIsAlwaysOneWholeSave) {
  constexpr int saves = 4;
  constexpr int runs = 20;
  std::vector<std::string> states = {initial.at(adStoreFileName)};
  AdStore growing = store;
  for (int k = 1; k <= saves; ++k) {
    AddAd(growing, 3, callerName, NumberedAd(k));
    states.push_back(StoreBytes(categories, growing));
  }
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killedSave(1, saves);
  std::uniform_int_distribution<int> delayMicroseconds(0, 30000);

  for (int run = 0; run < runs; ++run) {
    node.Write(adStoreFileName, states[0]);
    const int victim = killedSave(random);
    const int delay = delayMicroseconds(random);
    SCOPED_TRACE("killed after answering yes to ad " + std::to_string(victim) + ", " +
                 std::to_string(delay) + " microseconds later");
    {
      DoorProcess door(node.path());
      ASSERT_TRUE(AwaitMenu(door));
      for (int k = 1; k < victim; ++k) ASSERT_TRUE(SubmitAd(door, 3, NumberedAd(k)));
      ASSERT_TRUE(EnterAd(door, 3, NumberedAd(victim)));
      door.Send("y");
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      door.Signal(SIGKILL);
      ASSERT_TRUE(door.AwaitExit().has_value());
    }
    const std::string bytes = node.Read(adStoreFileName);
    EXPECT_TRUE(bytes == states[static_cast<std::size_t>(victim - 1)] ||
                bytes == states[static_cast<std::size_t>(victim)])
        << bytes;
    ExpectStoreLoadsWhole();
  }
}

// ---- The caller hangs up ----

struct HangUpCase {
  const char* name;
  bool (*reachThePlace)(DoorProcess&);
};

class CallerHangsUp : public DoorFaults, public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(CallerHangsUp, DoorEndsAtOnceWithAReportAndTheLastSaveKept) {
  DoorProcess door(node.path());
  ASSERT_TRUE(AwaitMenu(door));
  ASSERT_TRUE(GetParam().reachThePlace(door));
  const Snapshot lastSaved = Files();
  const double start = MonotonicNow();
  door.callerLine().CloseMaster();
  const std::optional<int> status = door.AwaitExit(5.0);
  ASSERT_TRUE(status.has_value()) << "the door did not end";
  EXPECT_LT(MonotonicNow() - start, hangUpSeconds);
  EXPECT_NE(*status, 0);
  EXPECT_LT(*status, killedBy) << "ended by a signal, not by its error report";
  EXPECT_NE(door.errorOutput().find(door.callerLine().slavePath()), std::string::npos)
      << "the report names no line: " << door.errorOutput();
  EXPECT_EQ(Files(), lastSaved);
}

std::vector<HangUpCase> HangUpCases() {
  return {
      {"AtTheContinueQuestionOfABoardPage",
       [](DoorProcess& door) {
         door.Send("1");
         return door.AwaitCaller("Cotinue");
       }},
      {"WhileABoardPageIsSent",
       [](DoorProcess& door) {
         door.Send("1");
         return true;
       }},
      {"InTheMiddleOfAnAdLineAfterASave",
       [](DoorProcess& door) {
         if (!SubmitAd(door, 2, submitted)) return false;
         door.Send("s");
         if (!door.AwaitCaller("Categories")) return false;
         door.Send("2");
         if (!door.AwaitCaller("now.")) return false;
         door.Send("First line\rHalf a se");
         return door.AwaitCaller("e");
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Places, CallerHangsUp, ::testing::ValuesIn(HangUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- SIGHUP, SIGTERM and SIGINT at a key wait ----

struct SignalCase {
  const char* name;
  int signal;
  bool inTheAdEntry;  // else at the main menu
};

class SignalAtAKeyWait : public DoorFaults, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalAtAKeyWait, RestoresTheTerminalAndKeepsTheFiles) {
  PseudoTerminal operatorTerminal;
  termios before{};
  ASSERT_EQ(tcgetattr(operatorTerminal.master(), &before), 0);
  DoorOptions options;
  options.operatorTerminal = &operatorTerminal;
  DoorProcess door(node.path(), options);
  ASSERT_TRUE(AwaitMenu(door));
  if (GetParam().inTheAdEntry) {
    door.Send("s");
    ASSERT_TRUE(door.AwaitCaller("Categories"));
    door.Send("1");
    ASSERT_TRUE(door.AwaitCaller("now."));
    door.Send("Half");
    ASSERT_TRUE(door.AwaitCaller("f"));
  }
  termios during{};
  ASSERT_EQ(tcgetattr(operatorTerminal.master(), &during), 0);
  EXPECT_NE(during.c_lflag, before.c_lflag) << "the door never took the terminal raw";

  door.Signal(GetParam().signal);
  const std::optional<int> status = door.AwaitExit(5.0);
  ASSERT_TRUE(status.has_value()) << "the door did not end";
  EXPECT_EQ(*status, 128 + GetParam().signal) << "the signal killed the door: nothing was restored";
  termios after{};
  ASSERT_EQ(tcgetattr(operatorTerminal.master(), &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(std::vector<cc_t>(after.c_cc, after.c_cc + NCCS),
            std::vector<cc_t>(before.c_cc, before.c_cc + NCCS));
  EXPECT_NE(door.operatorSaw().find("Quit"), std::string::npos) << "no menu on the console";
  EXPECT_TRUE(EndsBelowTheScreen(door.operatorSaw())) << "no final reset below the screen";
  EXPECT_EQ(Files(), initial);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtAKeyWait,
                         ::testing::Values(SignalCase{"HangUpAtTheMenu", SIGHUP, false},
                                           SignalCase{"TerminateAtTheMenu", SIGTERM, false},
                                           SignalCase{"InterruptAtTheMenu", SIGINT, false},
                                           SignalCase{"HangUpInTheAdEntry", SIGHUP, true},
                                           SignalCase{"TerminateInTheAdEntry", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A save that cannot be written ----

// Submits an ad and expects the run to end with a failing status of its
// own (not a signal's); `report` gets the door's error output.
void DoorFaults::SubmitAndAwaitFailure(DoorProcess& door, std::string& report) const {
  ASSERT_TRUE(AwaitMenu(door));
  ASSERT_TRUE(EnterAd(door, 2, submitted));
  door.Send("y");
  const std::optional<int> status = door.AwaitExit(5.0);
  ASSERT_TRUE(status.has_value()) << "the door did not end";
  EXPECT_NE(*status, 0);
  EXPECT_LT(*status, killedBy);
  report = door.errorOutput();
}

// Submits an ad and expects the save to fail: an error report naming the store and `reason`, a
// failing status, and every file as it was, with no temporary file left behind.
void DoorFaults::ExpectSaveFailure(DoorProcess& door, const std::string& reason) const {
  std::string report;
  ASSERT_NO_FATAL_FAILURE(SubmitAndAwaitFailure(door, report));
  EXPECT_NE(report.find((node.path() / adStoreFileName).string()), std::string::npos) << report;
  EXPECT_NE(report.find(reason), std::string::npos) << report;
  EXPECT_EQ(Files(), initial);
}

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// As root, permission bits do not stop a write: the door then runs as
// nobody, for whom the root-owned directory is read-only.
TEST_F(DoorFaults, ReadOnlyNodeDirectoryReportsTheStoreAndKeepsIt) {
  DoorOptions options;
  TempDir doors;
  if (geteuid() == 0) {
    options.door = DoorAnyoneMayRun(doors.path());
    std::filesystem::permissions(node.path(), std::filesystem::perms(0755));
    options.inChild = [] {
      if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0) _exit(126);
    };
  } else {
    std::filesystem::permissions(node.path(), std::filesystem::perms(0555));
  }
  DoorProcess door(node.path(), options);
  // The caller's line must be open to the door's user.
  chmod(door.callerLine().slavePath().c_str(), 0666);
  ExpectSaveFailure(door, "Permission denied");
  std::filesystem::permissions(node.path(), std::filesystem::perms(0700));
}

// A file size limit makes every write past it fail as a full disk would
// (EFBIG with SIGXFSZ ignored); the store being written is larger.
TEST_F(DoorFaults, FullDiskAtSaveTimeReportsTheStoreAndKeepsIt) {
  DoorOptions options;
  options.inChild = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  };
  DoorProcess door(node.path(), options);
  ExpectSaveFailure(door, "File too large");
}

// The disk fails the flush of the store's directory, the save's second
// flush, after the rename: the new store is in place, and the run ends
// with a report that a crash may still undo the save.
TEST_F(DoorFaults, DirectoryFlushFailingAfterTheRenameReportsTheSaveAsUnsure) {
  DoorOptions options;
  options.tracer = {
      strace, "-o", "/dev/null", "-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=2"};
  DoorProcess door(node.path(), options);
  std::string report;
  ASSERT_NO_FATAL_FAILURE(SubmitAndAwaitFailure(door, report));
  EXPECT_NE(report.find("flush the directory " + node.path().string() + " after replacing " +
                        (node.path() / adStoreFileName).string() + ": Input/output error"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("a crash may still undo the save"), std::string::npos) << report;
  EXPECT_EQ(node.Read(adStoreFileName), StoreWith(2, submitted));
  ExpectStoreLoadsWhole();
}

}  // namespace
}  // namespace zelphoria::testing
