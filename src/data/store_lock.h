#pragma once
// The lock that every door sharing one ad store takes around a change of
// it. It is a POSIX record lock, held by the kernel: a door that dies lets
// go of it, and NFS serves it to every host. It sits on a file of its own
// next to the store's real file, because a save renames a new store over
// the old one, and a lock on the old one alone would then guard nothing.
// The store's file is locked as well, for the time a lock file has been
// deleted under its holder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/door_error.h"
#include "data/store_files.h"

namespace zelphoria {

inline constexpr char lockFileSuffix[] = ".lock";
// A change takes milliseconds, but a holder may be stopped or swapped out,
// or its disk slow: a caller waits this long before the change is given up.
inline constexpr double storeLockTimeoutSeconds = 30.0;

// The lock did not come in time. Where nothing handles it, it is an error
// report like any other.
class StoreBusy : public DoorError {
 public:
  using DoorError::DoorError;
};

// The lock file of the store whose real file is `realFile`: the same name
// with ".lock" added, in the same directory, whatever link led there.
std::filesystem::path LockFileOf(const std::filesystem::path& realFile);

// A save found that its lock no longer guards the store: nothing was saved,
// and the change starts over under the lock the name leads to now.
struct StoreLockLost {};

// The store's lock as the sysop's --with-lock holds it for the command it
// runs: the open files of the lock, which the command inherits, named in
// its environment. A zelphoria run by that command works under that lock
// instead of waiting for it, but only on a descriptor of the very file its
// store is locked with, whose lock holds for it too: a stray or forged
// variable never lets it past a lock another holds.
struct InheritedLock {
  struct File {
    int descriptor = -1;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
  };
  long holder = 0;  // the process id of the --with-lock
  std::vector<File> files;
};

inline constexpr char inheritedLockVariable[] = "ZELPHORIA_HELD_LOCK";

// "PID FD:DEVICE:INODE ...", as the variable holds it.
std::string FormatInheritedLock(const InheritedLock& lock);
// Nothing inherited when the text is not of that form.
InheritedLock ParseInheritedLock(std::string_view text);

class StoreLock {
 public:
  // Takes the exclusive lock of the store whose real file is `storeFile`,
  // on its lock file, and makes sure the lock file's name still leads to
  // the file locked (someone may have deleted or replaced it meanwhile).
  // Then it locks the store's own file as well, where it can, so that a
  // door holding a lock file made after the last one was deleted still
  // waits for the door that held the old one.
  // The lock file has the store's permissions for the group and others, so
  // that every user whose door may replace the store may lock it. While it
  // waits, `whileWaiting` is called now and then; it may throw to end the
  // wait. Throws DoorError naming the lock file when it cannot be opened,
  // and StoreBusy naming the holder when the lock does not come within
  // `timeoutSeconds`. Both files are reached through `files`.
  // A lock `inherited` from the program that started this one stands in
  // for the lock of the same file; when that file's lock is held for this
  // program but none of its descriptors reached it, StoreBusy says so at
  // once instead of waiting for a lock that cannot come.
  StoreLock(StoreFiles& files, const std::filesystem::path& storeFile, double timeoutSeconds,
            const std::function<void()>& whileWaiting = {}, const InheritedLock& inherited = {});

  // How long the door waited for the lock.
  double waitedSeconds() const { return waitedSeconds_; }
  // Whether the lock still keeps other doors off: the store's name still
  // leads to the store's file locked (nobody following the lock replaces
  // it meanwhile), or the lock file's name to the lock file locked. When
  // neither does, another program may lock the new one at any moment.
  bool StillGuardsTheStore() const;
  // For a save's last look before its rename: throws StoreLockLost when
  // the lock no longer guards the store.
  void ThrowIfLost() const {
    if (!StillGuardsTheStore()) throw StoreLockLost{};
  }
  // The open files of the lock, for a program that is to work under it;
  // `holder` is left for the caller to fill in.
  InheritedLock ForCommand() const;

 private:
  StoreFiles& files_;
  std::filesystem::path storeFile_;
  std::filesystem::path lockFile_;
  // Let go of in this order: the store's file first, then the lock file.
  std::unique_ptr<LockFile> lock_;       // closing it lets go of its lock
  std::unique_ptr<LockFile> storeLock_;  // on the store's own file, when it has one
  double waitedSeconds_ = 0.0;
};

}  // namespace zelphoria
