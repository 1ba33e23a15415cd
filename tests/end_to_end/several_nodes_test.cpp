// Several nodes of one board on one set of data files: real doors at once,
// in both layouts a board may use, and the drop file named on the command
// line.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ad_store_fixture.h"
#include "caller_script.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "door/drop_file.h"
#include "door/start_door.h"
#include "door_launch.h"
#include "door_process.h"
#include "drop_files.h"
#include "full_store.h"
#include "screen_door.h"
#include "target_programs.h"
#include "temp_dir.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* strace = "/usr/bin/strace";
const std::string lockFileName = std::string(adStoreFileName) + lockFileSuffix;

// The caller of node n, and the first text line of that caller's k-th ad.
std::string CallerFirstName(int node) { return "Node" + std::to_string(node); }
std::string CallerName(int node) { return CallerFirstName(node) + " Caller"; }
std::string AdText(int node, int k) {
  std::string text = "N";
  return text.append(std::to_string(node)).append(" ad ").append(std::to_string(k));
}

void TempDirWriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

enum class Layout {
  linkedNodeDirectories,  // each node's directory links the one set of data files
  oneDoorDirectory,       // the door runs in its own directory, given each node's drop file
};

// A board's directories: /data (or /door) with the data files, and /nodeN
// with node n's drop file.
class Board {
 public:
  explicit Board(Layout layout) : layout_(layout) {
    fs::create_directory(DataDirectory());
    bench::WriteDefaultDataFiles(DataDirectory());
  }

  fs::path DataDirectory() const {
    return root_.path() / (layout_ == Layout::oneDoorDirectory ? "door" : "data");
  }
  fs::path StoreFile() const { return DataDirectory() / adStoreFileName; }

  // Node n's directory with its drop file for `callerFirst` Caller.
  fs::path AddNode(int node, const std::string& callerFirst, const std::string& callerLast) {
    const fs::path directory = root_.path() / ("node" + std::to_string(node));
    fs::create_directory(directory);
    TempDirWriteFile(directory / "DORINFO1.DEF", DropFile("COM1", callerFirst, callerLast));
    if (layout_ == Layout::linkedNodeDirectories) {
      for (const char* name : {languageFileName, categoryFileName, adStoreFileName}) {
        fs::create_symlink(fs::path("..") / "data" / name, directory / name);
      }
    }
    return directory;
  }

  // A door for node n as the board starts it in this layout.
  std::unique_ptr<DoorProcess> StartDoor(int node, const std::string& callerFirst,
                                         const std::string& callerLast = "Caller",
                                         DoorOptions options = {}) {
    const fs::path nodeDirectory = AddNode(node, callerFirst, callerLast);
    if (layout_ == Layout::linkedNodeDirectories) {
      return std::make_unique<DoorProcess>(nodeDirectory, std::move(options));
    }
    options.arguments = {(nodeDirectory / "DORINFO1.DEF").string()};
    return std::make_unique<DoorProcess>(DataDirectory(), std::move(options));
  }

  AdStore LoadStore() const {
    const NodeDirectory files(DataDirectory());
    CategoryTable categories;
    LoadCategoryTable(files, categories);
    AdStore store;
    EXPECT_EQ(LoadAdStore(files, categories, store), LoadResult::loaded);
    return store;
  }

 private:
  Layout layout_;
  TempDir root_;
};

// Every version of the store file that turns up while the doors run must
// load whole.
class StoreWatcher {
 public:
  explicit StoreWatcher(fs::path store) : store_(std::move(store)), thread_([this] { Watch(); }) {}
  ~StoreWatcher() { Stop(); }
  StoreWatcher(const StoreWatcher&) = delete;
  StoreWatcher& operator=(const StoreWatcher&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int versions() const { return versions_; }
  int damaged() const { return damaged_; }

 private:
  void Watch() {
    const CategoryTable categories = MenuBoardCategories();
    FileStamp last;
    while (!stop_) {
      const FileContents contents = ReadFileAt(store_);
      if (contents.bytes && !(contents.stamp == last)) {
        last = contents.stamp;
        ++versions_;
        AdStore store;
        if (!ParseAdStore(*contents.bytes, categories, store)) ++damaged_;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  fs::path store_;
  std::atomic<bool> stop_ = false;
  std::atomic<int> versions_ = 0;
  std::atomic<int> damaged_ = 0;
  std::thread thread_;
};

// Tries ad numbers until the door shows one of this caller's own ads, and
// removes it: the first text line of the ad removed, or nullopt.
std::optional<std::string> RemoveAnOwnAd(DoorProcess& door, int node) {
  std::string ownText = "N";
  const std::regex own(ownText.append(std::to_string(node)).append(" ad [0-9]+"));
  for (int category = 1; category <= 4; ++category) {
    for (int slot = 1; slot <= maxAdsPerCategory; ++slot) {
      door.Send("r");
      if (!door.AwaitCaller("Ad # to remove: ")) return std::nullopt;
      const std::size_t shownFrom = door.callerSaw().size();
      door.Send(std::to_string(AdNumber(category, slot)) + "\r");
      const auto answer =
          door.AwaitCallerAny({"That ad does not exist.", "You did not write that ad.", "(y/n)"});
      if (!answer) return std::nullopt;
      if (*answer != 2) {
        door.Send("k");
        if (!AwaitMenu(door)) return std::nullopt;
        if (*answer == 0) break;  // past the category's last ad
        continue;
      }
      std::smatch shown;
      const std::string screen = door.callerSaw().substr(shownFrom);
      if (!std::regex_search(screen, shown, own)) return std::nullopt;
      door.Send("y");
      if (!door.AwaitCaller("Ad removed!")) return std::nullopt;
      door.Send("k");
      if (!AwaitMenu(door)) return std::nullopt;
      return shown.str();
    }
  }
  return std::nullopt;
}

struct CallerRun {
  std::vector<std::string> submitted;
  std::vector<std::string> removed;
  bool finished = false;
};

// Node n's caller submits `ads` ads over the four categories, removes
// `removals` of them, and quits.
CallerRun RunCaller(DoorProcess& door, int node, int ads, int removals) {
  CallerRun run;
  if (!AwaitMenu(door)) return run;
  for (int k = 1; k <= ads; ++k) {
    const std::string text = AdText(node, k);
    if (!SubmitAd(door, 1 + (node + k) % 4, {text, "second line", "third line"})) return run;
    run.submitted.push_back(text);
  }
  for (int r = 0; r < removals; ++r) {
    const auto removed = RemoveAnOwnAd(door, node);
    if (!removed) return run;
    run.removed.push_back(*removed);
  }
  door.Send("q");
  run.finished = door.AwaitExit() == 0;
  return run;
}

// The first text line of every ad in the store, with its author.
std::multiset<std::pair<std::string, std::string>> AdsIn(const AdStore& store) {
  std::multiset<std::pair<std::string, std::string>> ads;
  for (int c = 1; c <= 4; ++c) {
    const AdCategory& category = store.category(c);
    for (int s = 1; s <= category.adCount; ++s) {
      ads.insert({category.slot(s).author(), category.slot(s).textLine(1)});
    }
  }
  return ads;
}

std::string Tail(const std::string& stream) {
  return stream.substr(stream.size() - std::min<std::size_t>(stream.size(), 300));
}

class SeveralNodes : public ::testing::TestWithParam<Layout> {};

TEST_P(SeveralNodes, CallersSubmittingAndRemovingAtOnceLoseNoAdAndRemoveExactlyTheirChoice) {
  constexpr int nodes = 5;
  constexpr int adsEach = 6;
  constexpr int removalsEach = 2;
  Board board(GetParam());
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int n = 1; n <= nodes; ++n) doors.push_back(board.StartDoor(n, CallerFirstName(n)));

  StoreWatcher watcher(board.StoreFile());
  std::vector<CallerRun> runs(nodes);
  std::vector<std::thread> callers;
  for (int n = 1; n <= nodes; ++n) {
    callers.emplace_back([&, n] {
      runs[static_cast<std::size_t>(n - 1)] =
          RunCaller(*doors[static_cast<std::size_t>(n - 1)], n, adsEach, removalsEach);
    });
  }
  for (std::thread& caller : callers) caller.join();
  watcher.Stop();

  std::multiset<std::pair<std::string, std::string>> expected;
  for (int n = 1; n <= nodes; ++n) {
    const CallerRun& run = runs[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(run.finished) << "node " << n << " stopped after: "
                              << Tail(doors[static_cast<std::size_t>(n - 1)]->callerSaw());
    for (const std::string& text : run.submitted) {
      if (std::find(run.removed.begin(), run.removed.end(), text) == run.removed.end()) {
        expected.insert({CallerName(n), text});
      }
    }
  }
  EXPECT_EQ(expected.size(), static_cast<std::size_t>(nodes * (adsEach - removalsEach)));
  EXPECT_EQ(AdsIn(board.LoadStore()), expected);
  EXPECT_GT(watcher.versions(), 1);
  EXPECT_EQ(watcher.damaged(), 0) << "a version of the store did not load";
}

INSTANTIATE_TEST_SUITE_P(Layouts, SeveralNodes,
                         ::testing::Values(Layout::linkedNodeDirectories, Layout::oneDoorDirectory),
                         [](const auto& info) {
                           return info.param == Layout::linkedNodeDirectories
                                      ? std::string("LinkedNodeDirectories")
                                      : std::string("OneDoorDirectory");
                         });

// The links of a new board point at files no door has written yet: the
// first door writes them where the links point, and the links stay.
TEST(LinkedNodeDirectories, TheFirstDoorWritesTheSharedFilesThroughTheLinks) {
  TempDir board;
  fs::create_directory(board.path() / "shared");
  fs::create_directory(board.path() / "node1");
  for (const char* name : {languageFileName, categoryFileName, adStoreFileName}) {
    fs::create_symlink(fs::path("..") / "shared" / name, board.path() / "node1" / name);
  }
  TempDirWriteFile(board.path() / "node1" / "DORINFO1.DEF", DropFile("COM1"));
  DoorProcess door(board.path() / "node1");
  ASSERT_TRUE(AwaitMenu(door));
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0);

  for (const char* name : {languageFileName, categoryFileName, adStoreFileName}) {
    EXPECT_TRUE(fs::is_symlink(board.path() / "node1" / name)) << name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(board.path() / "shared" / name))) << name;
  }
  EXPECT_EQ(ReadWholeFile(board.path() / "shared" / adStoreFileName),
            AdStoreFile({{}, {}, {}, {}}));
  EXPECT_TRUE(fs::exists(board.path() / "shared" / lockFileName));
  EXPECT_FALSE(fs::exists(board.path() / "node1" / lockFileName));
}

// ---- The drop file named on the command line ----

// Runs the built door in `directory` with `arguments`, standard output and
// standard error into files: the status.
int RunDoorWith(const fs::path& directory, const std::vector<std::string>& arguments,
                const fs::path& output, const fs::path& errors,
                const std::function<void()>& inChild = {},
                std::vector<std::string> command = DoorCommand()) {
  command.insert(command.end(), arguments.begin(), arguments.end());
  std::ofstream{output};
  const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = LaunchDoor(
      {command, DoorEnvironment({}), directory.string(), output.string(), errorFile, inChild});
  close(errorFile);
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct OptionCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string output;  // the start of standard output
  std::string errors;  // the start of standard error
};

class DoorCommandLine : public ::testing::TestWithParam<OptionCase> {};

TEST_P(DoorCommandLine, AnswersWithoutReadingOrWritingADataFile) {
  const OptionCase& option = GetParam();
  TempDir node;
  TempDir scratch;
  EXPECT_EQ(
      RunDoorWith(node.path(), option.arguments, scratch.path() / "out", scratch.path() / "err"),
      option.status);
  EXPECT_EQ(scratch.Read("out").substr(0, option.output.size()), option.output);
  EXPECT_EQ(scratch.Read("err").substr(0, option.errors.size()), option.errors);
  EXPECT_TRUE(node.Names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Options, DoorCommandLine,
    ::testing::Values(
        OptionCase{
            "Help", {"--help"}, 0, "Usage: zelphoria [OPTION]... [DROPFILE | DIRECTORY]\n", ""},
        OptionCase{"Version", {"--version"}, 0, "zelphoria ", ""},
        OptionCase{"OtherOption", {"--verbose"}, 64, "", "zelphoria: no option --verbose\nUsage: "},
        OptionCase{"TwoSysopCommands",
                   {"--list", "--purge"},
                   64,
                   "",
                   "zelphoria: one sysop's command at most\nUsage: "},
        OptionCase{"CheckOfAnEmptyDirectory", {"--check"}, 1, "", ""},
        OptionCase{"SecondArgument",
                   {"DORINFO1.DEF", "DORINFO2.DEF"},
                   64,
                   "",
                   "zelphoria: one drop file at most"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DropFileArgument, ANamedDropFileIsReadAndTheDataFilesStayInTheWorkingDirectory) {
  TempDir door;
  TempDir node3;
  node3.Write("DORINFO3.DEF", DropFile("COM1", "Third", "Node"));
  DoorOptions options;
  options.arguments = {(node3.path() / "DORINFO3.DEF").string()};
  DoorProcess process(door.path(), options);
  ASSERT_TRUE(SubmitAd(process, 2, {"From node 3", "", "x"}));
  process.Send("q");
  EXPECT_EQ(process.AwaitExit(), 0);

  EXPECT_EQ(door.Names(),
            (std::vector<std::string>{"zelpa.dat", "zelpa.dat.lock", "zelpc.dat", "zelplng.dat"}));
  EXPECT_EQ(
      door.Read(adStoreFileName),
      AdStoreFile({{}, {{"Third Node", "From node 3", "", "x", TodayAsDoorWritesIt()}}, {}, {}}));
  EXPECT_EQ(node3.Names(), std::vector<std::string>{"DORINFO3.DEF"});
}

// A board's log learns where and why from the status and standard error,
// and the failed start leaves no file behind.
TEST(DropFileArgument, AMissingOrShortOneIsADropFileMessageNamingThePathAndTheReason) {
  TempDir door;
  door.Write("DORINFO1.DEF", DropFile("COM1"));  // not the one named
  door.Write("short.def", "Test BBS\r\nSam\r\n");
  const std::vector<std::string> names = door.Names();
  for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
           {"gone.def", "No such file or directory"},
           {"nosuch/DOOR32.SYS", "No such file or directory"},
           {"short.def", "fewer than eleven fields"}}) {
    DoorOptions options;
    options.arguments = {(door.path() / name).string()};
    DoorProcess process(door.path(), options);
    EXPECT_EQ(process.AwaitExit(), dropFileNotReadStatus) << name;
    EXPECT_EQ(process.callerSaw(), "") << name;
    EXPECT_EQ(process.errorOutput(), std::string("zelphoria: ") + dropFileMessage + " (" +
                                         (door.path() / name).string() + ": " + reason + ")\n");
    EXPECT_EQ(door.Names(), names) << name;
  }
}

// ---- The log of users of one group ----

// Two users of one group, set up as the README's recipe sets them up: the
// log that the first one's command makes lets the group write it as it may
// the store, whatever the umask, so the second one's events are kept too.
TEST(UsersOfOneGroup, ASecondUsersCommandWritesTheLogTheFirstOneMade) {
  if (geteuid() != 0) GTEST_SKIP() << "needs two users";
  TempDir doors;
  const std::vector<std::string> door = DoorAnyoneMayRun(doors.path());
  constexpr gid_t group = 65534;
  const auto asUser = [](uid_t uid) {
    return [uid] {
      umask(022);
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(uid) != 0) _exit(126);
    };
  };
  TempDir root;
  TempDir scratch;
  ASSERT_EQ(chmod(root.path().c_str(), 0755), 0);
  const fs::path shared = root.path() / "zelphoria";
  fs::create_directory(shared);
  ASSERT_EQ(chown(shared.c_str(), 0, group), 0);
  ASSERT_EQ(chmod(shared.c_str(), 02775), 0);
  WriteDefaultCategoryFile(NodeDirectory(shared));
  TempDirWriteFile(shared / adStoreFileName,
                   AdStoreFile({{{"Ann", "one", "", "", TodayAsDoorWritesIt()},
                                 {"Bo", "two", "", "", TodayAsDoorWritesIt()}}}));
  ASSERT_EQ(chmod((shared / adStoreFileName).c_str(), 0664), 0);
  const fs::path log = shared / "zelphoria.log";

  for (const auto& [uid, number] : {std::pair<uid_t, int>{65534, 102}, {65533, 101}}) {
    const std::vector<std::string> arguments = {
        "--remove", std::to_string(number), "--dir", shared.string(), "--log", log.string()};
    EXPECT_EQ(RunDoorWith(scratch.path(), arguments, scratch.path() / "out", scratch.path() / "err",
                          asUser(uid), door),
              0)
        << uid;
    EXPECT_EQ(scratch.Read("err"), "") << uid;
  }
  const std::string lines = ReadWholeFile(log);
  EXPECT_NE(lines.find("removed ad 102 of \"Bo\""), std::string::npos) << lines;
  EXPECT_NE(lines.find("removed ad 101 of \"Ann\""), std::string::npos) << lines;
  struct stat status {};
  ASSERT_EQ(stat(log.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0664u);
  EXPECT_EQ(status.st_gid, group);
}

// A door's run shares the log it makes as it shares the files of its node
// directory, under the umask most users have.
TEST(LogMadeByTheDoor, TakesTheGroupsPermissionsOfTheStoreForADoorsRun) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write(adStoreFileName, "");
  ASSERT_EQ(chmod((node.path() / adStoreFileName).c_str(), 0664), 0);
  DoorOptions options;
  options.arguments = {"--log", (node.path() / "zelphoria.log").string()};
  options.inChild = [] { umask(022); };
  DoorProcess door(node.path(), options);
  ASSERT_TRUE(AwaitMenu(door));
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0);
  struct stat status {};
  ASSERT_EQ(stat((node.path() / "zelphoria.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0664u);
}

// The log is made before the command looks at its directory: a directory
// that cannot be listed is the command's to report, as it is without a log.
TEST(LogMadeByTheDoor, ChangesNoAnswerOfACommandOnADirectoryThatIsNotThere) {
  TempDir scratch;
  const std::vector<std::string> list = {"--list", "--dir", (scratch.path() / "none").string()};
  std::vector<std::string> logged = list;
  logged.insert(logged.end(), {"--log", (scratch.path() / "zelphoria.log").string()});
  const int status =
      RunDoorWith(scratch.path(), list, scratch.path() / "out", scratch.path() / "err");
  const std::string errors = scratch.Read("err");
  EXPECT_EQ(RunDoorWith(scratch.path(), logged, scratch.path() / "out", scratch.path() / "err"),
            status);
  EXPECT_EQ(scratch.Read("err"), errors);
  EXPECT_TRUE(fs::exists(scratch.path() / "zelphoria.log"));
}

// ---- Another node got there first ----

TEST(OtherNode, FilledTheCategoryOrRemovedTheAdWhileThisCallerWasAsked) {
  Board board(Layout::oneDoorDirectory);
  std::vector<std::vector<PostedAd>> categories(4);
  for (int n = 1; n <= 49; ++n) {
    categories[0].push_back({"Bo Other", "ad " + std::to_string(n), "", "", TodayAsDoorWritesIt()});
  }
  categories[1].push_back({"Ann Caller", "Ann's own", "", "", TodayAsDoorWritesIt()});
  TempDirWriteFile(board.StoreFile(), AdStoreFile(categories));
  auto ann = board.StartDoor(1, "Ann");
  auto sysop = board.StartDoor(2, "Sam", "Sysop");
  ASSERT_TRUE(AwaitMenu(*ann));
  ASSERT_TRUE(AwaitMenu(*sysop));

  ASSERT_TRUE(EnterAd(*ann, 1, {"Ann's second", "", "late"}));
  ASSERT_TRUE(SubmitAd(*sysop, 1, {"The fiftieth", "", ""}));
  ann->Send("y");
  EXPECT_TRUE(ann->AwaitCaller("Sorry, no space left."));
  ann->Send("k");
  ASSERT_TRUE(ann->AwaitCaller("Categories"));  // the chooser again, for another category
  ann->Send("q");
  ASSERT_TRUE(AwaitMenu(*ann));

  ann->Send("r201\r");
  ASSERT_TRUE(ann->AwaitCaller("(y/n)"));
  sysop->Send("r201\r");
  ASSERT_TRUE(sysop->AwaitCaller("(y/n)"));
  sysop->Send("y");
  ASSERT_TRUE(sysop->AwaitCaller("Ad removed!"));
  ann->Send("y");
  EXPECT_TRUE(ann->AwaitCaller("\x1b[10;1HThat ad does not exist."));

  const AdStore store = board.LoadStore();
  EXPECT_EQ(store.category(1).adCount, 50);
  EXPECT_EQ(store.category(1).slot(50).textLine(1), "The fiftieth");
  EXPECT_EQ(store.category(2).adCount, 0);
}

// ---- The sysop's edit under the lock ----

// A sysop who empties the last two categories by deleting their records,
// under --with-lock, while a door runs that read ads in all four: the
// edit is saved whole before the lock goes, and the door's next ad lands
// on it, not on the door's old copy.
TEST(SysopsEditUnderTheLock, IsWhatARunningDoorsNextChangeLandsOn) {
  Board board(Layout::oneDoorDirectory);
  const std::string today = TodayAsDoorWritesIt();
  const PostedAd old = {"Bo Other", "old", "", "", today};
  TempDirWriteFile(board.StoreFile(), AdStoreFile({{old}, {old}, {old}, {old}}));
  auto door = board.StartDoor(1, "Ann");
  ASSERT_TRUE(AwaitMenu(*door));

  TempDir sysop;
  const PostedAd kept = {"Bo Other", "kept", "", "", today};
  sysop.Write("edited", AdStoreFile({{kept}, {}}));
  EXPECT_EQ(RunDoorWith(board.DataDirectory(),
                        {"--with-lock", "cp", (sysop.path() / "edited").string(), adStoreFileName},
                        sysop.path() / "out", sysop.path() / "err"),
            0);
  EXPECT_EQ(sysop.Read("err"),
            "zelphoria: " + board.StoreFile().string() +
                " held the records of 2 of 4 categories: saved whole, the others without ads, so "
                "that running doors take it as it is\n");

  ASSERT_TRUE(SubmitAd(*door, 1, {"Ann's ad", "", ""}));
  EXPECT_EQ(ReadFileAt(board.StoreFile()).bytes,
            AdStoreFile({{kept, {"Ann Caller", "Ann's ad", "", "", today}}, {}, {}, {}}));
  EXPECT_FALSE(fs::exists(board.DataDirectory() / (std::string(adStoreFileName) + ".bad")));
  door->Send("q");
  EXPECT_EQ(door->AwaitExit(), 0);
  EXPECT_EQ(door->errorOutput(), "");
}

// ---- A door that dies holding the lock ----

// Killed at the rename of its save, the door holds the lock: the kernel lets
// go of it, and the next door's change goes through at once.
TEST(KilledLockHolder, DoesNotStopTheOtherDoors) {
  if (access(strace, X_OK) != 0) GTEST_SKIP() << "no strace";
  Board board(Layout::linkedNodeDirectories);
  DoorOptions killed;
  killed.tracer = {strace, "-o", "/dev/null"};
  for (const std::string& word : AtEachRename("signal=SIGKILL")) killed.tracer.push_back(word);
  auto first = board.StartDoor(1, "First", "Caller", killed);
  ASSERT_TRUE(AwaitMenu(*first));
  ASSERT_TRUE(EnterAd(*first, 1, {"never saved", "", "x"}));
  first->Send("y");
  ASSERT_EQ(first->AwaitExit(), killedBy + SIGKILL);

  auto second = board.StartDoor(2, "Second");
  ASSERT_TRUE(AwaitMenu(*second));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SubmitAd(*second, 1, {"saved", "", "x"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  const AdStore store = board.LoadStore();
  ASSERT_EQ(store.category(1).adCount, 1);
  EXPECT_EQ(store.category(1).slot(1).textLine(1), "saved");
}

// ---- A lock held for too long ----

// Another program holding the lock for longer than a caller would wait
// costs that caller the change, not the run.
TEST(LockHeldTooLong, GivesTheChangeUpTellsTheCallerAndGoesOnRealClock) {
  Board board(Layout::linkedNodeDirectories);
  const std::string before = ReadWholeFile(board.StoreFile());
  auto door = board.StartDoor(1, "Ann");
  ASSERT_TRUE(AwaitMenu(*door));
  ASSERT_TRUE(EnterAd(*door, 1, {"waits", "", "in vain"}));
  auto otherProgram = std::make_unique<StoreLock>(SystemFiles(), board.StoreFile(), 1.0);
  const auto start = std::chrono::steady_clock::now();
  door->Send("y");
  ASSERT_TRUE(
      door->AwaitCaller("Sorry, the ads are busy and nothing was changed.  Please try again.",
                        storeLockTimeoutSeconds + 5.0));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::duration<double>(storeLockTimeoutSeconds));
  EXPECT_EQ(ReadWholeFile(board.StoreFile()), before);
  otherProgram.reset();
  ASSERT_TRUE(door->AwaitCaller("Press any key to continue..."));
  door->Send("k");
  ASSERT_TRUE(AwaitMenu(*door));  // the run goes on
  ASSERT_TRUE(SubmitAd(*door, 1, {"once", "it is", "free"}));
  door->Send("q");
  EXPECT_EQ(door->AwaitExit(), 0);
  EXPECT_NE(door->errorOutput().find((board.DataDirectory() / lockFileName).string()),
            std::string::npos)
      << door->errorOutput();
  EXPECT_EQ(board.LoadStore().category(1).adCount, 1);
}

// ---- Under attack ----

// Sixteen doors on one store of eight categories, each caller submitting
// ads one after another, while doors are killed at random, stopped for a
// while, and the lock file is deleted now and then. Every ad whose caller
// saw the menu again after pressing Y is in the store at the end, and
// every version of the store loads.
TEST(UnderAttack, KilledStoppedDoorsAndADeletedLockFileLoseNoConfirmedAdRealClock) {
  constexpr int nodes = 16;
  constexpr int adsEach = 25;  // 400 in all: every place of the eight categories
  constexpr auto attackTime = std::chrono::seconds(60);
  Board board(Layout::linkedNodeDirectories);
  {
    const NodeDirectory files(board.DataDirectory());
    bench::WriteCategoryFile(files, bench::FullCategories());
    SaveAdStore(files, bench::FullCategories(), AdStore{});
  }
  struct Node {
    std::mutex mutex;  // guards `door` between its caller and the attacker
    std::unique_ptr<DoorProcess> door;
    std::vector<std::string> confirmed;
    int started = 0;
  };
  std::vector<Node> runs(nodes);
  std::atomic<bool> attacking = true;
  std::atomic<int> finished = 0;
  const auto startDoor = [&](int n) {
    Node& node = runs[static_cast<std::size_t>(n - 1)];
    auto door = std::make_unique<DoorProcess>(board.DataDirectory().parent_path() /
                                              ("node" + std::to_string(n)));
    const std::lock_guard<std::mutex> hold(node.mutex);
    node.door = std::move(door);
    ++node.started;
    return node.door.get();
  };
  for (int n = 1; n <= nodes; ++n) board.AddNode(n, CallerFirstName(n), "Caller");

  std::vector<std::thread> callers;
  for (int n = 1; n <= nodes; ++n) {
    callers.emplace_back([&, n] {
      Node& node = runs[static_cast<std::size_t>(n - 1)];
      int k = 0;
      while (attacking) {
        DoorProcess* door = startDoor(n);
        if (!AwaitMenu(*door)) continue;  // killed before its menu
        while (attacking && k < adsEach) {
          const std::string text = AdText(n, ++k);
          if (!EnterAd(*door, 1 + (n + k) % 8, {text, "under", "attack"})) break;
          door->Send("y");
          if (!AwaitMenu(*door)) break;  // killed: this ad may or may not be stored
          node.confirmed.push_back(text);
          // A caller reads a while before the next ad, so the attack goes on
          // around every step.
          std::this_thread::sleep_for(std::chrono::milliseconds(100 + 13 * ((n * k) % 23)));
        }
        if (k >= adsEach) {
          door->Send("q");
          door->AwaitExit();
          ++finished;
          return;
        }
      }
    });
  }
  StoreWatcher watcher(board.StoreFile());
  std::mt19937 random(20261225);
  int kills = 0;
  int stops = 0;
  int deletions = 0;
  // Stopped doors and when they go on; their callers wait meanwhile.
  std::vector<std::pair<std::chrono::steady_clock::time_point, pid_t>> stopped;
  const auto until = std::chrono::steady_clock::now() + attackTime;
  while (std::chrono::steady_clock::now() < until && finished < nodes) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(stopped, [&](const auto& stop) {
      if (stop.first > now) return false;
      ::kill(stop.second, SIGCONT);
      return true;
    });
    Node& node = runs[random() % nodes];
    const std::lock_guard<std::mutex> hold(node.mutex);
    if (!node.door || node.door->pid() <= 0) continue;
    switch (random() % 4) {
      case 0:
        node.door->Signal(SIGKILL);
        ++kills;
        break;
      case 1:
        node.door->Signal(SIGSTOP);
        stopped.emplace_back(now + std::chrono::milliseconds(200 + random() % 1800),
                             node.door->pid());
        ++stops;
        break;
      case 2:
        fs::remove(board.StoreFile().string() + lockFileSuffix);
        ++deletions;
        break;
      default:
        break;
    }
  }
  for (const auto& stop : stopped) ::kill(stop.second, SIGCONT);
  attacking = false;
  for (std::thread& caller : callers) caller.join();
  watcher.Stop();

  std::set<std::pair<std::string, std::string>> inStore;
  {
    const NodeDirectory files(board.DataDirectory());
    AdStore store;
    ASSERT_EQ(LoadAdStore(files, bench::FullCategories(), store), LoadResult::loaded);
    for (int c = 1; c <= 8; ++c) {
      for (int s = 1; s <= store.category(c).adCount; ++s) {
        inStore.insert({store.category(c).slot(s).author(), store.category(c).slot(s).textLine(1)});
      }
    }
  }
  int confirmed = 0;
  int lost = 0;
  for (int n = 1; n <= nodes; ++n) {
    for (const std::string& text : runs[static_cast<std::size_t>(n - 1)].confirmed) {
      ++confirmed;
      if (inStore.count({CallerName(n), text}) == 0) ++lost;
    }
  }
  std::cout << "confirmed ads " << confirmed << ", lost " << lost << "; kills " << kills
            << ", stops " << stops << ", lock file deletions " << deletions
            << ", store versions seen " << watcher.versions() << "\n";
  EXPECT_GT(confirmed, nodes);
  EXPECT_EQ(lost, 0);
  EXPECT_GT(kills, 0);
  EXPECT_EQ(watcher.damaged(), 0) << "a version of the store did not load";
}

}  // namespace
}  // namespace zelphoria::testing
