// The store's lock: one lock for every door of a board, whatever link led
// there, handed on at once, and taken again when its file was replaced.

#include "data/store_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ad_store_fixture.h"
#include "base/door_error.h"
#include "data/ad_store_file.h"
#include "data/node_directory.h"
#include "memory_store_files.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

const std::string lockFileName = std::string(adStoreFileName) + lockFileSuffix;

TEST(StoreLock, AWaiterWhoseLockFileWasDeletedTakesTheLockOnTheNewOne) {
  TempDir dir;
  const auto store = dir.path() / adStoreFileName;
  auto holder = std::make_unique<StoreLock>(SystemFiles(), store, 1.0);
  std::thread cleanUp([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::filesystem::remove(dir.path() / lockFileName);
    holder.reset();
  });
  const StoreLock waiter(SystemFiles(), store, 5.0);
  cleanUp.join();
  EXPECT_TRUE(waiter.StillGuardsTheStore());
  // Whoever comes next is held off by the lock on the file the name leads to.
  EXPECT_THROW(StoreLock(SystemFiles(), store, 0.05), StoreBusy);
}

// The lock file is deleted under a holder, and the next door makes a new
// one: it must still wait for the holder's save, then lock the store that
// save left, or two doors would change one version and one change be lost.
TEST(StoreLock, ALockFileDeletedUnderItsHolderStillHoldsTheNextDoorOff) {
  TempDir dir;
  dir.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
  const auto store = dir.path() / adStoreFileName;
  auto holder = std::make_unique<StoreLock>(SystemFiles(), store, 1.0);
  std::filesystem::remove(dir.path() / lockFileName);

  EXPECT_THROW(StoreLock(SystemFiles(), store, 0.05), StoreBusy);

  std::thread save([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    dir.Write("saved", AdStoreFile({{{"Ann Caller", "", "", "", ""}}, {}, {}, {}}));
    std::filesystem::rename(dir.path() / "saved", store);
    holder.reset();
  });
  const StoreLock next(SystemFiles(), store, 5.0);
  save.join();
  EXPECT_GE(next.waitedSeconds(), 0.1);
  // It holds the saved version's file: whoever comes next waits for it.
  EXPECT_THROW(StoreLock(SystemFiles(), store, 0.05), StoreBusy);
}

// A lock held past the wait is busy, naming its holder as far as the
// system shows it: a lock of another host or user may show none.
TEST(StoreLock, HeldByAnotherIsBusyAfterTheWaitNamingWhatTheSystemShows) {
  struct Case {
    std::optional<LockHolder> holder;
    std::string named;
  };
  const std::vector<Case> cases = {
      {LockHolder{4711, "zelphoria"}, "process 4711 (zelphoria)"},
      {LockHolder{4711, ""}, "process 4711"},
      {std::nullopt, "another program (perhaps of another user, or on another host)"},
  };
  for (const Case& c : cases) {
    MemoryStoreFiles disk;
    disk.AddDirectory("/shared");
    disk.lockHeldElsewhere = true;
    disk.holder = c.holder;
    int turns = 0;
    std::string report;
    try {
      const StoreLock lock(disk, "/shared/zelpa.dat", 0.0, [&] { ++turns; });
    } catch (const StoreBusy& busy) {
      report = busy.what();
    }
    EXPECT_EQ(report, "lock the ad store with /shared/zelpa.dat.lock: " + c.named +
                          " has held it for more than 0 seconds");
    // The caller's hook had its turn while the door waited.
    EXPECT_EQ(turns, disk.waitsForLock);
    EXPECT_GE(turns, 1);
  }
}

// Two node directories reach one store through symbolic links, each by a
// path of its own: both take the lock next to the real file.
TEST(StoreLock, DoorsReachingTheStoreByOtherLinksTakeTheSameLock) {
  TempDir shared;
  shared.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
  TempDir node1;
  TempDir node2;
  std::filesystem::create_symlink(shared.path() / adStoreFileName, node1.path() / adStoreFileName);
  std::filesystem::create_directory(node2.path() / "data");
  std::filesystem::create_symlink(shared.path(), node2.path() / "data" / "link");
  std::filesystem::create_symlink(std::filesystem::path("data") / "link" / adStoreFileName,
                                  node2.path() / "ZELPA.DAT");

  const auto storeOf = [](const TempDir& node) {
    return NodeDirectory(node.path()).RealPath(adStoreFileName);
  };
  const StoreLock first(SystemFiles(), storeOf(node1), 1.0);
  EXPECT_TRUE(
      std::filesystem::equivalent(LockFileOf(storeOf(node1)), shared.path() / lockFileName));
  EXPECT_THROW(StoreLock(SystemFiles(), storeOf(node2), 0.05), DoorError);
}

TEST(StoreLock, AWaitingDoorTakesTheLockAsSoonAsTheHolderLetsGo) {
  TempDir dir;
  const auto store = dir.path() / adStoreFileName;
  auto holder = std::make_unique<StoreLock>(SystemFiles(), store, 1.0);
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    holder.reset();
  });
  const StoreLock waiter(SystemFiles(), store, 5.0);
  letGo.join();
  EXPECT_GE(waiter.waitedSeconds(), 0.1);
  EXPECT_LT(waiter.waitedSeconds(), 1.0);
}

// What stands in the lock file's place is never locked, written or given
// modes, and the report says what it is and what to do.
TEST(StoreLock, AFileThatIsNoRegularFileIsNoLockFile) {
  struct Case {
    const char* what;
    void (*make)(const TempDir& dir, const std::filesystem::path& lockFile);
    std::string report;  // after the lock file's path
  };
  const std::string linkAdvice =
      ", and the door opens no lock file through a link; delete the link, and the next door makes "
      "the lock file itself";
  const std::vector<Case> cases = {
      {"a FIFO",
       [](const TempDir&, const std::filesystem::path& lockFile) {
         ASSERT_EQ(mkfifo(lockFile.c_str(), 0600), 0);
       },
       ": not a regular file"},
      {"a link to a file",
       [](const TempDir& dir, const std::filesystem::path& lockFile) {
         dir.Write("other", "another file");
         std::filesystem::create_symlink("other", lockFile);
       },
       ": it is a symbolic link (to other)" + linkAdvice},
      {"a link to nothing",
       [](const TempDir&, const std::filesystem::path& lockFile) {
         std::filesystem::create_symlink("made", lockFile);
       },
       ": it is a symbolic link (to made)" + linkAdvice},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto lockFile = dir.path() / lockFileName;
    c.make(dir, lockFile);
    std::string report;
    try {
      StoreLock(SystemFiles(), dir.path() / adStoreFileName, 0.05);
    } catch (const DoorError& error) {
      report = error.what();
    }
    EXPECT_EQ(report, "open the lock file " + lockFile.string() + c.report) << c.what;
    // Nothing was made through the link either.
    EXPECT_FALSE(dir.Exists("made")) << c.what;
  }
}

TEST(StoreLock, ANewLockFileMayBeWrittenByWhoeverMayWriteTheStore) {
  TempDir dir;
  dir.Write(adStoreFileName, "");
  std::filesystem::permissions(dir.path() / adStoreFileName, std::filesystem::perms(0664));
  const mode_t umaskBefore = ::umask(022);
  { const StoreLock lock(SystemFiles(), dir.path() / adStoreFileName, 1.0); }
  ::umask(umaskBefore);
  EXPECT_EQ(std::filesystem::status(dir.path() / lockFileName).permissions(),
            std::filesystem::perms(0664));
}

// On this machine the holder is named, whichever lock the waiter waited
// on, even when the lock file's name was deleted under it or leads to a
// new lock file by then.
TEST(StoreLock, BusyNamesTheHolderOfTheLockWaitedOnWhateverItsNameLeadsToNow) {
  struct Case {
    const char* name;
    bool deletedWhileWaiting;  // else before the waiter came
    const char* lockWaitedOn;
  };
  const std::vector<Case> cases = {
      {"the lock file, deleted while it waited", true, "zelpa.dat.lock"},
      {"the store's own file, its lock file deleted before", false, "zelpa.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
    const auto store = dir.path() / adStoreFileName;
    const StoreLock stoppedDoor(SystemFiles(), store, 1.0);
    if (!c.deletedWhileWaiting) std::filesystem::remove(dir.path() / lockFileName);
    const auto deleteTheLockFile = [&] {
      if (c.deletedWhileWaiting) std::filesystem::remove(dir.path() / lockFileName);
    };
    std::string report;
    try {
      const StoreLock waiter(SystemFiles(), store, 0.1, deleteTheLockFile);
    } catch (const StoreBusy& busy) {
      report = busy.what();
    }
    EXPECT_EQ(report.rfind("lock the ad store with " + (dir.path() / c.lockWaitedOn).string() +
                               ": process " + std::to_string(::getpid()) + " (",
                           0),
              0u)
        << report;
  }
}

// ---- A lock inherited from the sysop's --with-lock ----

TEST(InheritedLock, TheHoldersOwnOpenFilesStandInForTheLock) {
  TempDir dir;
  dir.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
  const auto store = dir.path() / adStoreFileName;
  const StoreLock holder(SystemFiles(), store, 1.0);
  InheritedLock inherited = holder.ForCommand();
  inherited.holder = 4711;
  ASSERT_EQ(inherited.files.size(), 2u);  // the lock file's and the store's own
  const InheritedLock passed = ParseInheritedLock(FormatInheritedLock(inherited));
  const StoreLock command(SystemFiles(), store, 0.05, {}, passed);
  EXPECT_TRUE(command.StillGuardsTheStore());
  // Whoever else comes still waits.
  EXPECT_THROW(StoreLock(SystemFiles(), store, 0.05), StoreBusy);
}

// Anything but the holder's own open file of this very store's lock gets
// no lock from the variable: it waits as any program does, or, when the
// variable names this lock but none of its files came, says so at once.
struct InheritedCase {
  const char* name;
  // The variable's files, given the lock file's descriptor held, one of
  // another store's lock held, and a fresh one of this lock file.
  std::function<std::vector<InheritedLock::File>(const InheritedLock& held,
                                                 const InheritedLock& otherStore, int fresh)>
      files;
  bool refusedAtOnce;
};

InheritedLock::File WithDescriptor(InheritedLock::File file, int descriptor) {
  file.descriptor = descriptor;
  return file;
}

TEST(InheritedLock, NoOtherDescriptorGetsPastALockAnotherHolds) {
  const std::vector<InheritedCase> cases = {
      {"another store's lock",
       [](const InheritedLock&, const InheritedLock& other, int) { return other.files; }, false},
      {"a descriptor that is not open",
       [](const InheritedLock& held, const InheritedLock&, int) {
         return std::vector{WithDescriptor(held.files.at(0), 999)};
       },
       true},
      {"a descriptor of another file",
       [](const InheritedLock& held, const InheritedLock& other, int) {
         return std::vector{WithDescriptor(held.files.at(0), other.files.at(0).descriptor)};
       },
       true},
      {"this lock file opened anew, holding nothing",
       [](const InheritedLock& held, const InheritedLock&, int fresh) {
         return std::vector{WithDescriptor(held.files.at(0), fresh)};
       },
       true},
  };
  for (const InheritedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TempDir otherDir;
    const auto store = dir.path() / adStoreFileName;
    const StoreLock parent(SystemFiles(), otherDir.path() / adStoreFileName, 1.0);
    const StoreLock anotherProgram(SystemFiles(), store, 1.0);
    const int fresh = ::open(LockFileOf(store).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fresh, 0);
    InheritedLock forged;
    forged.holder = 4711;
    forged.files = c.files(anotherProgram.ForCommand(), parent.ForCommand(), fresh);

    const auto start = std::chrono::steady_clock::now();
    std::string report;
    try {
      StoreLock command(SystemFiles(), store, 0.5, {}, forged);
      ADD_FAILURE() << "took a lock another holds";
    } catch (const StoreBusy& busy) {
      report = busy.what();
    }
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    ::close(fresh);
    EXPECT_EQ(report.find("did not reach this program") != std::string::npos, c.refusedAtOnce)
        << report;
    if (c.refusedAtOnce) {
      EXPECT_NE(report.find("(process 4711)"), std::string::npos) << report;
      EXPECT_LT(waited.count(), 0.25);
    } else {
      EXPECT_GE(waited.count(), 0.5);
    }
  }
}

TEST(InheritedLock, AVariableNotOfItsFormNamesNoFile) {
  InheritedLock lock;
  lock.holder = 4711;
  lock.files = {{3, 65024, 123456}, {4, 65024, 123457}};
  EXPECT_EQ(FormatInheritedLock(lock), "4711 3:65024:123456 4:65024:123457");
  EXPECT_EQ(ParseInheritedLock(FormatInheritedLock(lock)).files.size(), 2u);
  for (const char* text : {"", "x", "4711 3:65024", "4711 a:1:2", "4711 3:1:2 junk", "4711 -3:1:2",
                           "4711 3:1:2:", " 3:1:2"}) {
    EXPECT_TRUE(ParseInheritedLock(text).files.empty()) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace zelphoria::testing
