#pragma once
// The lock that every door sharing one ad store takes around a change of
// it. It is a POSIX record lock, held by the kernel: a door that dies lets
// go of it, and NFS serves it to every host. It sits on a file of its own
// next to the store's real file, because a save renames a new store over
// the old one, and a lock on the old one would guard nothing.

#include <filesystem>

#include "unique_fd.h"

namespace zelphoria {

inline constexpr char lockFileSuffix[] = ".lock";
// A change takes milliseconds; a door that waits longer than this gives up.
inline constexpr double storeLockTimeoutSeconds = 5.0;

// The lock file of the store whose real file is `realFile`: the same name
// with ".lock" added, in the same directory, whatever link led there.
std::filesystem::path LockFileOf(const std::filesystem::path& realFile);

class StoreLock {
 public:
  // Takes the exclusive lock of the store whose real file is `storeFile`,
  // on its lock file. A new lock file gets the store's read and write
  // permissions, so that every user whose door may replace the store may
  // lock it. Throws DoorError naming the lock file when it cannot be
  // opened, or when another door holds it for longer than `timeoutSeconds`.
  StoreLock(const std::filesystem::path& storeFile, double timeoutSeconds);

  // How long the door waited for the lock.
  double waitedSeconds() const { return waitedSeconds_; }

 private:
  UniqueFd fd_;  // closing the file description lets go of its lock
  double waitedSeconds_ = 0.0;
};

}  // namespace zelphoria
