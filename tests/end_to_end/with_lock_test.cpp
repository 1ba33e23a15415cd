// The sysop's --with-lock as the built program runs it: the lock lasts as
// long as the command, whatever happens to the program holding it; the
// command runs in the data directory, and a zelphoria it runs works under
// that lock instead of waiting for it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "door_process.h"
#include "drop_files.h"
#include "full_store.h"
#include "lock_probe.h"
#include "platform/clock.h"
#include "target_programs.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

namespace fs = std::filesystem;

// A data directory whose store holds one ad, 101, and the --with-lock
// programs run on it; each is killed with its command when the test ends.
class LockedStore {
 public:
  LockedStore() {
    bench::WriteDefaultDataFiles(data());
    const NodeDirectory files(data());
    CategoryTable categories;
    LoadCategoryTable(files, categories);
    AdStore store;
    AddAd(store, 1, MakeAd("Joe Caller", "for sale", "", "", TodayAsDoorWritesIt()));
    SaveAdStore(files, categories, store);
  }
  ~LockedStore() {
    for (const auto& run : runs_) {
      if (run->pid() > 0) kill(-run->pid(), SIGKILL);  // its command too
    }
  }
  LockedStore(const LockedStore&) = delete;
  LockedStore& operator=(const LockedStore&) = delete;

  fs::path data() const { return root_.path(); }
  fs::path store() const { return data() / adStoreFileName; }

  // `arguments` run in `directory` (the data directory when empty), in a
  // session and process group of their own.
  DoorProcess& Run(std::vector<std::string> arguments, fs::path directory = {}) {
    DoorOptions options;
    options.arguments = std::move(arguments);
    runs_.push_back(
        std::make_unique<DoorProcess>(directory.empty() ? data() : directory, std::move(options)));
    return *runs_.back();
  }

 private:
  TempDir root_;
  std::vector<std::unique_ptr<DoorProcess>> runs_;
};

// A command that waits for the file "go" in the data directory; given
// `signal`, it first notes it in the file "got".
std::vector<std::string> WaitingCommand(const std::string& signal = "") {
  const std::string wait = "while [ ! -e go ]; do sleep 0.02; done";
  std::string script = wait;
  if (!signal.empty()) {
    script = "trap 'echo " + signal + " > got; " + wait + "; exit 7' " + signal +
             "; while :; do sleep 0.02; done";
  }
  return {"--with-lock", "sh", "-c", script};
}

// --with-lock running the built door with `arguments`.
std::vector<std::string> WithLockTheDoor(const std::vector<std::string>& arguments) {
  std::vector<std::string> command = {"--with-lock"};
  for (const std::string& word : DoorCommand()) command.push_back(word);
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

struct PassedSignal {
  const char* name;
  int number;
};

class SignalToTheHolder : public ::testing::TestWithParam<PassedSignal> {};

// The signal reaches the command, which takes its time to end: the lock
// holds until it has, and the holder ends with the command's status.
TEST_P(SignalToTheHolder, GoesToTheCommandAndTheLockHoldsUntilTheCommandEnds) {
  LockedStore board;
  DoorProcess& holder = board.Run(WaitingCommand(GetParam().name));
  ASSERT_TRUE(PollUntil([&] { return LockIsHeld(board.store()); }, screenSeconds));
  holder.Signal(GetParam().number);
  ASSERT_TRUE(PollUntil([&] { return fs::exists(board.data() / "got"); }, screenSeconds))
      << "the command never got the signal; the holder ended with " << *holder.AwaitExit(0.0);
  EXPECT_EQ(ReadWholeFile(board.data() / "got"), std::string(GetParam().name) + "\n");
  EXPECT_TRUE(LockIsHeld(board.store()));
  EXPECT_EQ(holder.AwaitExit(0.2), std::nullopt) << "the holder did not wait for the command";

  std::ofstream(board.data() / "go");
  EXPECT_EQ(holder.AwaitExit(screenSeconds), 7);
  EXPECT_FALSE(LockIsHeld(board.store()));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalToTheHolder,
                         ::testing::Values(PassedSignal{"HUP", SIGHUP},
                                           PassedSignal{"TERM", SIGTERM},
                                           PassedSignal{"INT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// Killed outright, the holder cannot wait: the command holds the lock on
// its own until it ends.
TEST(KilledHolder, LeavesTheLockWithTheCommandUntilItEnds) {
  LockedStore board;
  DoorProcess& holder = board.Run(WaitingCommand());
  ASSERT_TRUE(PollUntil([&] { return LockIsHeld(board.store()); }, screenSeconds));
  holder.Signal(SIGKILL);
  ASSERT_EQ(holder.AwaitExit(screenSeconds), killedBy + SIGKILL);
  EXPECT_TRUE(LockIsHeld(board.store()));
  std::ofstream(board.data() / "go");
  EXPECT_TRUE(PollUntil([&] { return !LockIsHeld(board.store()); }, screenSeconds));
}

struct InnerCommand {
  const char* name;
  std::vector<std::string> arguments;
};

class UnderTheLock : public ::testing::TestWithParam<InnerCommand> {};

// The sysop's own commands run under --with-lock work under its lock at
// once, as they would with no door running.
TEST_P(UnderTheLock, ASysopsCommandOnTheSameStoreWorksUnderTheHoldersLock) {
  LockedStore board;
  DoorProcess& holder = board.Run(WithLockTheDoor(GetParam().arguments));
  const double start = MonotonicNow();
  EXPECT_EQ(holder.AwaitExit(screenSeconds), 0) << holder.errorOutput();
  EXPECT_LT(MonotonicNow() - start, 5.0);
  EXPECT_EQ(holder.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, UnderTheLock,
                         ::testing::Values(InnerCommand{"Remove", {"--remove", "101"}},
                                           InnerCommand{"Purge", {"--purge"}},
                                           InnerCommand{"WithLockAgain", {"--with-lock", "true"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnderTheLock, ARemovalLeavesTheStoreWithoutTheAd) {
  LockedStore board;
  DoorProcess& holder = board.Run(WithLockTheDoor({"--remove", "101"}));
  ASSERT_EQ(holder.AwaitExit(screenSeconds), 0) << holder.errorOutput();
  const NodeDirectory files(board.data());
  CategoryTable categories;
  LoadCategoryTable(files, categories);
  AdStore store;
  ASSERT_EQ(LoadAdStore(files, categories, store), LoadResult::loaded);
  EXPECT_EQ(store.category(1).adCount, 0);
}

// A program between the two that closes the lock's descriptors (as sudo
// does) leaves the inner command no way to the lock held for it: it says
// so at once instead of waiting for a lock that cannot come.
TEST(UnderTheLock, ACommandTheLocksDescriptorsDidNotReachRefusesAtOnceSayingWhy) {
  LockedStore board;
  const std::string closeThem = "set -- $" + std::string("ZELPHORIA_HELD_LOCK") +
                                "; shift; for file; do eval \"exec ${file%%:*}<&-\"; done; exec " +
                                ShellCommand(DoorCommand()) + " --remove 101";
  DoorProcess& holder = board.Run({"--with-lock", "sh", "-c", closeThem});
  const double start = MonotonicNow();
  EXPECT_EQ(holder.AwaitExit(screenSeconds), 75);
  EXPECT_LT(MonotonicNow() - start, 5.0);
  EXPECT_NE(holder.errorOutput().find("did not reach this program"), std::string::npos)
      << holder.errorOutput();
}

// Run from elsewhere, the command works on the files of --dir.
TEST(WithLockAndADirectory, RunsTheCommandInTheDataDirectory) {
  LockedStore board;
  TempDir elsewhere;
  DoorProcess& holder =
      board.Run({"--dir", board.data().string(), "--with-lock", "cp", "zelpa.dat", "copy.dat"},
                elsewhere.path());
  ASSERT_EQ(holder.AwaitExit(screenSeconds), 0) << holder.errorOutput();
  EXPECT_EQ(ReadWholeFile(board.data() / "copy.dat"), ReadWholeFile(board.store()));
  EXPECT_FALSE(fs::exists(elsewhere.path() / "copy.dat"));
}

}  // namespace
}  // namespace zelphoria::testing
