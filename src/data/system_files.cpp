// The store's files on the system's file system, through POSIX.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "base/door_error.h"
#include "base/unique_fd.h"
#include "data/store_files.h"

namespace zelphoria {
namespace {

// How often a door waiting for the lock wakes up to look at its deadline.
constexpr long wakeUpNanoseconds = 50'000'000;

FileStatus StatusOf(int result, const struct stat& status) {
  if (result != 0) return {errno, 0, 0, {}};
  return {
      0,
      status.st_mode,
      status.st_uid,
      {true, static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
       static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
       static_cast<std::int64_t>(status.st_mtim.tv_nsec)}};
}

// Looks at the file behind the descriptor, not at a name, so the answer holds after the name is
// deleted or leads elsewhere. StoreLock compares it with LinkStatus to notice exactly that.
FileStatus StatusOfFd(int fd) {
  struct stat status {};
  const int result = ::fstat(fd, &status);
  return StatusOf(result, status);
}

int ErrorOf(int result) { return result == 0 ? 0 : errno; }

class SystemReadableFile : public ReadableFile {
 public:
  explicit SystemReadableFile(UniqueFd fd) : fd_(std::move(fd)) {}
  FileStatus Status() override { return StatusOfFd(fd_.get()); }
  // `limit` is looked at before each read and is no cap: with a limit of 100 and a 70000-byte
  // file, the first read may bring 65536 bytes, and the loop then ends. A result longer than
  // `limit` thus tells the caller that the file exceeds it. An error leaves in `bytes` what was
  // read so far.
  int Read(std::size_t limit, std::string& bytes) override {
    char buffer[65536];
    while (bytes.size() <= limit) {
      const ssize_t got = ::read(fd_.get(), buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return 0;
  }

 private:
  UniqueFd fd_;
};

class SystemWritableFile : public WritableFile {
 public:
  explicit SystemWritableFile(UniqueFd fd) : fd_(std::move(fd)) {}
  int Append(std::string_view bytes) override {
    while (!bytes.empty()) {
      // write may take fewer bytes than offered: if it takes 4 of 10, the loop goes on with the
      // other 6.
      const ssize_t written = ::write(fd_.get(), bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
  }
  int SetMode(mode_t mode) override { return ErrorOf(::fchmod(fd_.get(), mode)); }
  int Sync() override { return ErrorOf(::fsync(fd_.get())); }
  FileStatus Status() override { return StatusOfFd(fd_.get()); }
  // Given up either way: a descriptor whose close failed is closed all the same.
  int Close() override { return ErrorOf(::close(fd_.Release())); }

 private:
  UniqueFd fd_;
};

// An empty handler rather than SIG_IGN: an ignored signal would not interrupt the wait.
void NoAction(int) {}

// While it lives, SIGALRM comes to this thread every wakeUpNanoseconds and
// interrupts a blocking wait, which can then look at its deadline. A
// repeating timer also covers a signal that came just before the wait.
class WakeUps {
 public:
  // The order matters: the handler is in place before the signal is unblocked and the timer armed,
  // as SIGALRM by default ends the process.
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
    // A signal sent to the process as a whole could land on another thread and leave this one
    // waiting, so the timer names this thread's kernel id.
    toThisThread._sigev_un._tid = gettid();
    if (timer_create(CLOCK_MONOTONIC, &toThisThread, &timer_) != 0) {
      // Restore makes system calls that may change errno, so it is kept first. The destructor does
      // not run when the constructor throws, so the old handler and mask are put back here.
      const int error = errno;
      Restore();
      throw SystemError("make a timer for", "the wait for the ad store's lock", error);
    }
    // The first pair is the interval, the second the time to the first signal; a zero there would
    // leave the timer off. 50,000,000 ns are 50 ms, so a waiting StoreLock looks at its clock
    // about 20 times a second.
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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The process whose open file description holds a lock on the file that
// `locked` tells of: such a lock shows only in the file's entry of its
// holder's /proc/PID/fdinfo. The file is found by what it is, not by its
// name, which may have been deleted or taken by another file meanwhile.
std::optional<pid_t> HolderInProc(const struct stat& locked) {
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

class SystemLockFile : public LockFile {
 public:
  explicit SystemLockFile(UniqueFd fd) : fd_(std::move(fd)) {}
  FileStatus Status() override { return StatusOfFd(fd_.get()); }
  int SetMode(mode_t mode) override { return ErrorOf(::fchmod(fd_.get(), mode)); }
  LockAttempt TryLock() override { return Lock(false); }
  LockAttempt WaitForLock() override {
    const WakeUps wakeUps;
    return Lock(true);
  }
  std::optional<LockHolder> Holder() override;
  int descriptor() const override { return fd_.get(); }

 private:
  LockAttempt Lock(bool wait);

  UniqueFd fd_;  // closing the file description lets go of its lock
};

// An open file description's own lock (not the process's), so that two
// locks taken in one process exclude each other as two doors do. Kernels
// without it get the classic record lock.
LockAttempt SystemLockFile::Lock(bool wait) {
  // Start and length stay 0, which from SEEK_SET means the whole file, however long it grows. The
  // zeroed l_pid is needed too: the F_OFD commands refuse another value.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd_.get(), wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole) == 0) return {true, 0};
  if (errno == EINVAL && ::fcntl(fd_.get(), wait ? F_SETLKW : F_SETLK, &whole) == 0) {
    return {true, 0};
  }
  // A lock held by another (EAGAIN or EACCES) and a wake-up by the timer (EINTR) both come back as
  // not taken, without an error, so StoreLock goes on until its deadline. Another errno makes
  // Taken throw; after the classic lock was tried, it is that call's errno.
  if (errno == EAGAIN || errno == EACCES || errno == EINTR) return {false, 0};
  return {false, errno};
}

// A classic record lock names its process; a lock of an open file
// description is found in /proc.
std::optional<LockHolder> SystemLockFile::Holder() {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  std::optional<pid_t> pid;
  struct stat locked {};
  if (::fcntl(fd_.get(), F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK && probe.l_pid > 0) {
    pid = probe.l_pid;
  } else if (::fstat(fd_.get(), &locked) == 0) {
    pid = HolderInProc(locked);
  }
  if (!pid) return std::nullopt;
  return LockHolder{*pid, ProcessName(*pid)};
}

// O_RDWR because a write lock needs a descriptor open for writing. O_NOFOLLOW makes the open fail
// when the name itself is a symbolic link, and O_NONBLOCK keeps it from hanging before the caller
// can check that the file is regular.
constexpr int lockFileFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr int readFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

class SystemStoreFiles : public StoreFiles {
 public:
  int ForEachName(const std::filesystem::path& directory,
                  const std::function<bool(const std::string&)>& each) override {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
      if (!each(entry.path().filename().string())) break;
    }
    return error.value();
  }
  FileStatus Status(const std::filesystem::path& path) override {
    struct stat status {};
    const int result = ::stat(path.c_str(), &status);
    return StatusOf(result, status);
  }
  FileStatus LinkStatus(const std::filesystem::path& path) override {
    struct stat status {};
    const int result = ::lstat(path.c_str(), &status);
    return StatusOf(result, status);
  }
  std::optional<std::filesystem::path> ReadLink(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return std::nullopt;
    return target;
  }
  std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error) return std::nullopt;
    return resolved;
  }
  Opened<ReadableFile> OpenForReading(const std::filesystem::path& path) override {
    UniqueFd fd(::open(path.c_str(), readFlags));
    if (!fd.valid()) return {nullptr, errno};
    return {std::make_unique<SystemReadableFile>(std::move(fd)), 0};
  }
  Opened<WritableFile> CreateTemporary(const std::filesystem::path& directory,
                                       const std::string& prefix,
                                       std::filesystem::path& created) override {
    std::string name = (directory / (prefix + "XXXXXX")).string();
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd.valid()) return {nullptr, errno};
    created = name;
    return {std::make_unique<SystemWritableFile>(std::move(fd)), 0};
  }
  Opened<WritableFile> CreateNew(const std::filesystem::path& path, mode_t mode) override {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd.valid()) return {nullptr, errno};
    return {std::make_unique<SystemWritableFile>(std::move(fd)), 0};
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ErrorOf(::rename(from.c_str(), to.c_str()));
  }
  int Remove(const std::filesystem::path& path) override { return ErrorOf(::unlink(path.c_str())); }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& name) override {
    return ErrorOf(::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, name.c_str(), 0));
  }
  int SyncDirectory(const std::filesystem::path& directory) override {
    UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return errno;
    return ErrorOf(::fsync(fd.get()));
  }
  Opened<LockFile> OpenLockFile(const std::filesystem::path& path, bool create) override {
    UniqueFd fd(create ? ::open(path.c_str(), lockFileFlags | O_CREAT | O_EXCL, 0600)
                       : ::open(path.c_str(), lockFileFlags));
    if (!fd.valid()) return {nullptr, errno};
    return {std::make_unique<SystemLockFile>(std::move(fd)), 0};
  }
  // A duplicate shares the open file, and with it the lock it holds.
  Opened<LockFile> AdoptLockFile(int descriptor) override {
    UniqueFd fd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!fd.valid()) return {nullptr, errno};
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return {nullptr, errno};
    if (!S_ISREG(status.st_mode)) return {nullptr, EBADF};
    return {std::make_unique<SystemLockFile>(std::move(fd)), 0};
  }
  uid_t User() override { return ::geteuid(); }
};

}  // namespace

StoreFiles& SystemFiles() {
  static SystemStoreFiles files;
  return files;
}

}  // namespace zelphoria
