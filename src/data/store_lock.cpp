#include "data/store_lock.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "base/text_fields.h"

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

bool IsFile(const InheritedLock::File& file, const FileStatus& status) {
  return status.found() && file.device == status.stamp.device && file.inode == status.stamp.inode;
}

// The lock on `path` that the program which started this one holds for it:
// its descriptor of that very file, whose lock holds for this program too
// (taking it again on the same open file changes nothing).
std::unique_ptr<LockFile> InheritedLockOn(StoreFiles& files, const InheritedLock& inherited,
                                          const std::filesystem::path& path) {
  const FileStatus named = files.LinkStatus(path);
  for (const InheritedLock::File& file : inherited.files) {
    if (!IsFile(file, named)) continue;
    Opened<LockFile> adopted = files.AdoptLockFile(file.descriptor);
    if (!adopted.file || !SameFile(adopted.file->Status(), named)) continue;
    if (adopted.file->TryLock().taken) return std::move(adopted.file);
  }
  return nullptr;
}

// A lock held for this program by the one that started it, whose
// descriptor did not come along: waiting would wait for ever.
void RefuseTheParentsLock(const InheritedLock& inherited, LockFile& lock,
                          const std::filesystem::path& path) {
  const FileStatus status = lock.Status();
  for (const InheritedLock::File& file : inherited.files) {
    if (!IsFile(file, status)) continue;
    throw StoreBusy("lock the ad store with " + path.string() +
                    ": the zelphoria --with-lock that runs this command (process " +
                    std::to_string(inherited.holder) +
                    ") holds it for the command, but its descriptor " +
                    std::to_string(file.descriptor) +
                    " of the lock did not reach this program (a program in between closed "
                    "it); run this command straight under --with-lock");
  }
}

std::optional<InheritedLock::File> InheritedFileOf(std::string_view text) {
  const std::size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto descriptor = ExactNumber<int>(text.substr(0, first));
  const auto device = ExactNumber<std::uint64_t>(text.substr(first + 1, second - first - 1));
  const auto inode = ExactNumber<std::uint64_t>(text.substr(second + 1));
  if (!descriptor || !device || !inode || *descriptor < 0) return std::nullopt;
  return InheritedLock::File{*descriptor, *device, *inode};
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

StoreLock::StoreLock(StoreFiles& files, const std::filesystem::path& storeFile,
                     double timeoutSeconds, const std::function<void()>& whileWaiting,
                     const InheritedLock& inherited)
    : files_(files), storeFile_(storeFile), lockFile_(LockFileOf(storeFile)) {
  const auto start = SteadyClock::now();
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  const auto await = [&](LockFile& lock, const std::filesystem::path& path) {
    if (Taken(lock.TryLock(), path)) return;
    RefuseTheParentsLock(inherited, lock, path);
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
    lock_ = InheritedLockOn(files_, inherited, lockFile_);
    if (!lock_) {
      lock_ = OpenLockFile(files_, lockFile_, storeFile);
      await(*lock_, lockFile_);
    }
    if (!StillGuardsTheStore()) continue;
    // The store's own file is locked too. A door that took a lock file
    // made after another was deleted under a holder still waits here for
    // that holder's save; and nobody replaces the store while its file is
    // locked, so the version read under this lock is the one replaced.
    storeLock_ = InheritedLockOn(files_, inherited, storeFile);
    if (!storeLock_) storeLock_ = OpenTheStoresFile(files_, storeFile);
    if (!storeLock_) break;
    await(*storeLock_, storeFile);
    if (SameFile(storeLock_->Status(), files_.LinkStatus(storeFile))) break;
  }
  waitedSeconds_ = std::chrono::duration<double>(SteadyClock::now() - start).count();
}

InheritedLock StoreLock::ForCommand() const {
  InheritedLock inherited;
  for (LockFile* file : {lock_.get(), storeLock_.get()}) {
    if (file == nullptr || file->descriptor() < 0) continue;
    const FileStatus status = file->Status();
    if (!status.found()) continue;
    inherited.files.push_back({file->descriptor(), status.stamp.device, status.stamp.inode});
  }
  return inherited;
}

std::string FormatInheritedLock(const InheritedLock& lock) {
  std::string text = std::to_string(lock.holder);
  for (const InheritedLock::File& file : lock.files) {
    text.append(" ").append(std::to_string(file.descriptor));
    text.append(":").append(std::to_string(file.device));
    text.append(":").append(std::to_string(file.inode));
  }
  return text;
}

InheritedLock ParseInheritedLock(std::string_view text) {
  std::vector<std::string_view> words;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    words.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  const auto holder = words.empty() ? std::nullopt : ExactNumber<long>(words.front());
  if (!holder) return {};
  InheritedLock lock;
  lock.holder = *holder;
  for (std::size_t n = 1; n < words.size(); ++n) {
    const auto file = InheritedFileOf(words[n]);
    if (!file) return {};
    lock.files.push_back(*file);
  }
  return lock;
}

bool StoreLock::StillGuardsTheStore() const {
  if (storeLock_ && SameFile(storeLock_->Status(), files_.LinkStatus(storeFile_))) return true;
  return SameFile(lock_->Status(), files_.LinkStatus(lockFile_));
}

}  // namespace zelphoria
