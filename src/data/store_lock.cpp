#include "data/store_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "text/door_error.h"

namespace zelphoria {
namespace {

using SteadyClock = std::chrono::steady_clock;

// True when the lock is taken; false when another holds it, or the wait
// ended to look at the clock.
bool Taken(const LockAttempt& attempt, const std::filesystem::path& lockFile) {
  if (attempt.error != 0) {
    throw SystemError("lock the ad store with", lockFile.string(), attempt.error);
  }
  return attempt.taken;
}

// The lock file may be read and written by whoever may read and write the
// store, whatever the umask; the owner always may (a lock file of mode 000
// would lock every door out). Without a store yet: by the owner, readable
// by all.
mode_t LockFileMode(StoreFiles& files, const std::filesystem::path& storeFile) {
  const FileStatus store = files.Status(storeFile);
  if (!store.found()) return 0644;
  return (store.mode & 0066) | S_IRUSR | S_IWUSR;
}

// A lock file made before the store had the modes it has now (the first
// run, before the sysop let the group write the store) follows them again
// when its owner's door comes by; nobody else may change it.
void FollowTheStoresModes(StoreFiles& files, LockFile& lock, const FileStatus& status,
                          const std::filesystem::path& storeFile) {
  const mode_t wanted = LockFileMode(files, storeFile);
  if (status.owner == files.User() && (status.mode & 07777) != wanted) lock.SetMode(wanted);
}

std::string DeniedAdvice(StoreFiles& files, const std::filesystem::path& lockFile) {
  const FileStatus status = files.Status(lockFile);
  if (!status.found()) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.mode & 0777));
  return " (it belongs to user " + std::to_string(status.owner) + " with mode " + mode +
         "; give it the modes of the store, or delete it while no door runs)";
}

// A link in the lock file's place could lead the door to lock, and give
// the store's modes to, any file at all: it is never followed. "" when the
// name is no symbolic link.
std::string LinkInPlace(StoreFiles& files, const std::filesystem::path& lockFile) {
  if (!S_ISLNK(files.LinkStatus(lockFile).mode)) return "";
  const auto target = files.ReadLink(lockFile);
  return "open the lock file " + lockFile.string() + ": it is a symbolic link" +
         (target ? " (to " + target->string() + ")" : "") +
         ", and the door opens no lock file through a link; delete the link, and the next door "
         "makes the lock file itself";
}

// Opens the lock file, or makes it when there is none; another door may
// make it or delete it meanwhile.
std::unique_ptr<LockFile> OpenOrCreate(StoreFiles& files, const std::filesystem::path& lockFile) {
  Opened<LockFile> lock = files.OpenLockFile(lockFile, false);
  while (!lock.file) {
    if (lock.error == EACCES) {
      throw DoorError(SystemError("open the lock file", lockFile.string(), lock.error).what() +
                      DeniedAdvice(files, lockFile));
    }
    if (const std::string link = LinkInPlace(files, lockFile); !link.empty()) {
      throw DoorError(link);
    }
    if (lock.error != ENOENT)
      throw SystemError("open the lock file", lockFile.string(), lock.error);
    lock = files.OpenLockFile(lockFile, true);
    if (lock.file) break;
    if (lock.error != EEXIST)
      throw SystemError("create the lock file", lockFile.string(), lock.error);
    lock = files.OpenLockFile(lockFile, false);
  }
  return std::move(lock.file);
}

// Only a regular file of the door's own is a lock file: a FIFO or a device
// in its place must not block the door or be written to.
std::unique_ptr<LockFile> OpenLockFile(StoreFiles& files, const std::filesystem::path& lockFile,
                                       const std::filesystem::path& storeFile) {
  std::unique_ptr<LockFile> lock = OpenOrCreate(files, lockFile);
  const FileStatus status = lock->Status();
  if (!status.found() || !S_ISREG(status.mode)) {
    throw DoorError("open the lock file " + lockFile.string() + ": not a regular file");
  }
  FollowTheStoresModes(files, *lock, status, storeFile);
  return lock;
}

// "process 4711 (vim)", or what can be said without seeing it.
std::string DescribeHolder(LockFile& lock) {
  const auto holder = lock.Holder();
  if (!holder) return "another program (perhaps of another user, or on another host)";
  return "process " + std::to_string(holder->pid) +
         (holder->name.empty() ? "" : " (" + holder->name + ")");
}

// The store's own file, opened to be locked; none when there is no store
// yet, or it cannot be opened for writing (then the lock file alone guards
// it, as it does for a door of an older version).
std::unique_ptr<LockFile> OpenTheStoresFile(StoreFiles& files,
                                            const std::filesystem::path& storeFile) {
  Opened<LockFile> opened = files.OpenLockFile(storeFile, false);
  if (!opened.file) return nullptr;
  const FileStatus status = opened.file->Status();
  if (!status.found() || !S_ISREG(status.mode)) return nullptr;
  return std::move(opened.file);
}

bool SameFile(const FileStatus& one, const FileStatus& other) {
  return one.found() && other.found() && one.stamp.device == other.stamp.device &&
         one.stamp.inode == other.stamp.inode;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g seconds", seconds);
  return text;
}

}  // namespace

std::filesystem::path LockFileOf(const std::filesystem::path& realFile) {
  std::filesystem::path lockFile = realFile;
  lockFile += lockFileSuffix;
  return lockFile;
}

StoreLock::StoreLock(const std::filesystem::path& storeFile, double timeoutSeconds,
                     const std::function<void()>& whileWaiting, StoreFiles& files)
    : files_(files), storeFile_(storeFile), lockFile_(LockFileOf(storeFile)) {
  const auto start = SteadyClock::now();
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  const auto await = [&](LockFile& lock, const std::filesystem::path& path) {
    if (Taken(lock.TryLock(), path)) return;
    // Held by another: wait in the kernel, which hands the lock on as soon
    // as it is let go.
    while (!Taken(lock.WaitForLock(), path)) {
      if (whileWaiting) whileWaiting();
      if (SteadyClock::now() >= deadline) {
        throw StoreBusy("lock the ad store with " + path.string() + ": " + DescribeHolder(lock) +
                        " has held it for more than " + Seconds(timeoutSeconds));
      }
    }
  };
  // A lock file deleted or replaced while this door waited guards nothing:
  // the lock is taken again on the file its name leads to now.
  for (;;) {
    storeLock_.reset();
    lock_ = OpenLockFile(files_, lockFile_, storeFile);
    await(*lock_, lockFile_);
    if (!StillGuardsTheStore()) continue;
    // The store's own file is locked too. A door that took a lock file
    // made after another was deleted under a holder still waits here for
    // that holder's save; and nobody replaces the store while its file is
    // locked, so the version read under this lock is the one replaced.
    storeLock_ = OpenTheStoresFile(files_, storeFile);
    if (!storeLock_) break;
    await(*storeLock_, storeFile);
    if (SameFile(storeLock_->Status(), files_.LinkStatus(storeFile))) break;
  }
  waitedSeconds_ = std::chrono::duration<double>(SteadyClock::now() - start).count();
}

bool StoreLock::StillGuardsTheStore() const {
  if (storeLock_ && SameFile(storeLock_->Status(), files_.LinkStatus(storeFile_))) return true;
  return SameFile(lock_->Status(), files_.LinkStatus(lockFile_));
}

}  // namespace zelphoria
