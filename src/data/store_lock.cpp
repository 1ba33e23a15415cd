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
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "text/door_error.h"

namespace zelphoria {
namespace {

using SteadyClock = std::chrono::steady_clock;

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

// The lock file may be read and written by whoever may read and write the
// store, whatever the umask; the owner always may (a lock file of mode 000
// would lock every door out). Without a store yet: by the owner, readable
// by all.
mode_t LockFileMode(const std::filesystem::path& storeFile) {
  struct stat store {};
  if (::stat(storeFile.c_str(), &store) != 0) return 0644;
  return (store.st_mode & 0066) | S_IRUSR | S_IWUSR;
}

// nullopt when another door has just made it.
std::optional<UniqueFd> CreateLockFile(const std::filesystem::path& lockFile) {
  UniqueFd fd(::open(lockFile.c_str(), lockFileFlags | O_CREAT | O_EXCL, 0600));
  if (!fd.valid()) {
    if (errno == EEXIST) return std::nullopt;
    throw SystemError("create the lock file", lockFile.string(), errno);
  }
  return fd;
}

// A lock file made before the store had the modes it has now (the first
// run, before the sysop let the group write the store) follows them again
// when its owner's door comes by; nobody else may change it.
void FollowTheStoresModes(int fd, const struct stat& status,
                          const std::filesystem::path& storeFile) {
  const mode_t wanted = LockFileMode(storeFile);
  if (status.st_uid == ::geteuid() && (status.st_mode & 07777) != wanted) ::fchmod(fd, wanted);
}

std::string DeniedAdvice(const std::filesystem::path& lockFile) {
  struct stat status {};
  if (::stat(lockFile.c_str(), &status) != 0) return "";
  char mode[8];
  std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(status.st_mode & 0777));
  return " (it belongs to user " + std::to_string(status.st_uid) + " with mode " + mode +
         "; give it the modes of the store, or delete it while no door runs)";
}

// Only a regular file of the door's own is a lock file: a FIFO or a device
// in its place must not block the door or be written to.
UniqueFd OpenLockFile(const std::filesystem::path& lockFile,
                      const std::filesystem::path& storeFile) {
  UniqueFd fd(::open(lockFile.c_str(), lockFileFlags));
  while (!fd.valid()) {
    if (errno == EACCES) {
      throw DoorError(SystemError("open the lock file", lockFile.string(), errno).what() +
                      DeniedAdvice(lockFile));
    }
    if (errno != ENOENT) throw SystemError("open the lock file", lockFile.string(), errno);
    if (auto created = CreateLockFile(lockFile)) {
      fd = std::move(*created);
    } else {
      fd.Reset(::open(lockFile.c_str(), lockFileFlags));
    }
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw DoorError("open the lock file " + lockFile.string() + ": not a regular file");
  }
  FollowTheStoresModes(fd.get(), status, storeFile);
  return fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process holding the lock on `lockFile`, found where the system shows
// it: a classic record lock names its process; a lock of an open file
// description shows only in the file's entry of its holder's /proc/PID/fdinfo.
std::optional<pid_t> HolderOf(int fd, const std::filesystem::path& lockFile) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
    return probe.l_pid;
  }
  struct stat locked {};
  if (::stat(lockFile.c_str(), &locked) != 0) return std::nullopt;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = process.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    std::error_code fdError;
    for (const auto& entry : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
      struct stat open {};
      if (::stat(entry.path().c_str(), &open) != 0 || !SameFile(open, locked)) continue;
      std::ifstream info(process.path() / "fdinfo" / entry.path().filename());
      std::string line;
      while (std::getline(info, line)) {
        if (line.rfind("lock:", 0) == 0 && line.find("WRITE") != std::string::npos) return pid;
      }
    }
  }
  return std::nullopt;
}

std::string ProcessName(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// "process 4711 (vim)", or what can be said without seeing it.
std::string DescribeHolder(int fd, const std::filesystem::path& lockFile) {
  const auto pid = HolderOf(fd, lockFile);
  if (!pid) return "another program (perhaps of another user, or on another host)";
  const std::string name = ProcessName(*pid);
  return "process " + std::to_string(*pid) + (name.empty() ? "" : " (" + name + ")");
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
                     const std::function<void()>& whileWaiting)
    : lockFile_(LockFileOf(storeFile)) {
  const auto start = SteadyClock::now();
  const auto deadline = start + std::chrono::duration<double>(timeoutSeconds);
  std::optional<WakeUps> wakeUps;
  // A lock file deleted or replaced while this door waited guards nothing:
  // the lock is taken again on the file its name leads to now.
  do {
    fd_ = OpenLockFile(lockFile_, storeFile);
    if (Lock(fd_.get(), false, lockFile_)) continue;
    // Held by another: wait in the kernel, which hands the lock on as soon
    // as it is let go.
    if (!wakeUps) wakeUps.emplace();
    while (!Lock(fd_.get(), true, lockFile_)) {
      if (whileWaiting) whileWaiting();
      if (SteadyClock::now() >= deadline) {
        throw StoreBusy("lock the ad store with " + lockFile_.string() + ": " +
                        DescribeHolder(fd_.get(), lockFile_) + " has held it for more than " +
                        Seconds(timeoutSeconds));
      }
    }
  } while (!StillGuardsTheStore());
  waitedSeconds_ = std::chrono::duration<double>(SteadyClock::now() - start).count();
}

bool StoreLock::StillGuardsTheStore() const {
  struct stat locked {};
  struct stat named {};
  return ::fstat(fd_.get(), &locked) == 0 && ::lstat(lockFile_.c_str(), &named) == 0 &&
         SameFile(locked, named);
}

}  // namespace zelphoria
