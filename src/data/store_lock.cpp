#include "data/store_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "door_error.h"

namespace zelphoria {
namespace {

using Clock = std::chrono::steady_clock;

// How often a door waiting for the lock wakes up to look at its deadline.
constexpr long wakeUpNanoseconds = 50'000'000;

void NoAction(int) {}

// While it lives, SIGALRM comes to this thread every wakeUpNanoseconds and
// interrupts a blocking wait, which can then look at its deadline. A
// repeating timer also covers a signal that came just before the wait.
class WakeUps {
 public:
  WakeUps() {
    struct sigaction interrupt {};
    interrupt.sa_handler = NoAction;  // without SA_RESTART: the wait returns EINTR
    sigemptyset(&interrupt.sa_mask);
    sigaction(SIGALRM, &interrupt, &previousAction_);
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm, &previousMask_);
    sigevent toThisThread{};
    toThisThread.sigev_notify = SIGEV_THREAD_ID;
    toThisThread.sigev_signo = SIGALRM;
    toThisThread._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &toThisThread, &timer_) != 0) {
      const int error = errno;
      Restore();
      throw SystemError("make a timer for", "the wait for the ad store's lock", error);
    }
    const itimerspec every{{0, wakeUpNanoseconds}, {0, wakeUpNanoseconds}};
    timer_settime(timer_, 0, &every, nullptr);
  }
  // Once the timer is gone no SIGALRM is pending for this thread, so the
  // old handler (by default: end the process) never sees one of ours.
  ~WakeUps() {
    timer_delete(timer_);
    Restore();
  }
  WakeUps(const WakeUps&) = delete;
  WakeUps& operator=(const WakeUps&) = delete;

 private:
  void Restore() {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    sigaction(SIGALRM, &previousAction_, nullptr);
  }

  timer_t timer_{};
  struct sigaction previousAction_ {};
  sigset_t previousMask_{};
};

// An open file description's own lock (not the process's), so that two
// locks taken in one process exclude each other as two doors do. Kernels
// without it get the classic record lock. True when the lock is taken;
// false when another holds it (`wait` false) or the wait was interrupted.
bool Lock(int fd, bool wait, const std::filesystem::path& lockFile) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) == 0) return true;
  if (errno == EINVAL && ::fcntl(fd, wait ? F_SETLKW : F_SETLK, &whole) == 0) return true;
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return false;
  throw SystemError("lock the ad store with", lockFile.string(), errno);
}

constexpr int lockFileFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;

// A new lock file, readable and writable by whoever may read and write the
// store (the umask would take group and others' write away), or as the
// umask gives it while there is no store yet; nullopt when another door
// has just made it.
std::optional<UniqueFd> CreateLockFile(const std::filesystem::path& lockFile,
                                       const std::filesystem::path& storeFile) {
  UniqueFd fd(::open(lockFile.c_str(), lockFileFlags | O_CREAT | O_EXCL, 0666));
  if (!fd.valid()) {
    if (errno == EEXIST) return std::nullopt;
    throw SystemError("create the lock file", lockFile.string(), errno);
  }
  struct stat store {};
  // The owner keeps read and write, as for a saved store: a lock file of
  // mode 000, made beside a store of mode 000, would lock every door out.
  if (::stat(storeFile.c_str(), &store) == 0) {
    ::fchmod(fd.get(), (store.st_mode & 0666) | S_IRUSR | S_IWUSR);
  }
  return fd;
}

// Only a regular file of the door's own is a lock file: a FIFO or a device
// in its place must not block the door or be written to.
UniqueFd OpenLockFile(const std::filesystem::path& lockFile,
                      const std::filesystem::path& storeFile) {
  UniqueFd fd(::open(lockFile.c_str(), lockFileFlags));
  while (!fd.valid()) {
    if (errno != ENOENT) throw SystemError("open the lock file", lockFile.string(), errno);
    if (auto created = CreateLockFile(lockFile, storeFile)) {
      fd = std::move(*created);
    } else {
      fd.Reset(::open(lockFile.c_str(), lockFileFlags));
    }
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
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

StoreLock::StoreLock(const std::filesystem::path& storeFile, double timeoutSeconds)
    : fd_(OpenLockFile(LockFileOf(storeFile), storeFile)) {
  const std::filesystem::path lockFile = LockFileOf(storeFile);
  if (Lock(fd_.get(), false, lockFile)) return;
  // Held by another door: wait in the kernel, which hands the lock on as
  // soon as it is let go.
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  const WakeUps wakeUps;
  while (!Lock(fd_.get(), true, lockFile)) {
    if (Clock::now() >= deadline) {
      throw DoorError("lock the ad store with " + lockFile.string() +
                      ": another door has held it for more than " + Seconds(timeoutSeconds));
    }
  }
  waitedSeconds_ = std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace zelphoria
