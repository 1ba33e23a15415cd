#include "data/store_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "door_error.h"

namespace zelphoria {
namespace {

using Clock = std::chrono::steady_clock;

// An open file description's own lock (not the process's), so that two
// locks taken in one process exclude each other as two doors do. Kernels
// without it get the classic record lock.
bool TryLock(int fd, const std::filesystem::path& lockFile) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  if (errno == EINVAL) {
    if (::fcntl(fd, F_SETLK, &whole) == 0) return true;
  }
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
  throw SystemError("lock the ad store with", lockFile.string(), errno);
}

// Only a regular file of the door's own is a lock file: a FIFO or a device
// in its place must not block the door or be written to.
int OpenLockFile(const std::filesystem::path& lockFile) {
  const int fd =
      ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
  if (fd < 0) throw SystemError("open the lock file", lockFile.string(), errno);
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw DoorError("open the lock file " + lockFile.string() + ": not a regular file");
  }
  return fd;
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

StoreLock::StoreLock(const std::filesystem::path& lockFile, double timeoutSeconds)
    : fd_(OpenLockFile(lockFile)) {
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  // Short naps at first: the holder is usually done within milliseconds.
  auto nap = std::chrono::microseconds(500);
  try {
    while (!TryLock(fd_, lockFile)) {
      if (Clock::now() >= deadline) {
        throw DoorError("lock the ad store with " + lockFile.string() +
                        ": another door has held it for more than " + Seconds(timeoutSeconds));
      }
      std::this_thread::sleep_for(nap);
      nap = std::min(nap * 2, std::chrono::microseconds(10000));
    }
  } catch (...) {
    ::close(fd_);
    throw;
  }
  waitedSeconds_ = std::chrono::duration<double>(Clock::now() - start).count();
}

// Closing the file description lets go of its lock.
StoreLock::~StoreLock() { ::close(fd_); }

}  // namespace zelphoria
