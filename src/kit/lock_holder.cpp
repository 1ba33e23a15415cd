#include "kit/lock_holder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "base/unique_fd.h"
#include "data/ad_store_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "kit/locked_edit.h"
#include "platform/signal_watch.h"

namespace zelphoria {
namespace {

constexpr int signalStatusBase = 128;

sigset_t SignalsPassedOn() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&signals, signal);
  return signals;
}

sigset_t CurrentMask() {
  sigset_t mask;
  sigprocmask(SIG_SETMASK, nullptr, &mask);
  return mask;
}

// While it lives, SIGHUP, SIGTERM and SIGINT wait in a signalfd to be passed
// on to the command; Ctrl-\ ends only the command, which gets it as the
// whole foreground group does. This program goes on waiting, so the lock
// lasts exactly as long as the command.
class CommandWaitSignals {
 public:
  CommandWaitSignals() : originalMask_(CurrentMask()), watch_(SignalsPassedOn()) {
    if (watch_.descriptor() < 0) throw SystemError("watch for", "the signals", watch_.error());
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_IGN;
    sigaction(SIGQUIT, &action, &previousQuit_);
    // An ignored SIGCHLD would leave no status to wait for.
    action.sa_handler = SIG_DFL;
    sigaction(SIGCHLD, &action, &previousChild_);
  }
  ~CommandWaitSignals() {
    sigaction(SIGQUIT, &previousQuit_, nullptr);
    sigaction(SIGCHLD, &previousChild_, nullptr);
  }
  CommandWaitSignals(const CommandWaitSignals&) = delete;
  CommandWaitSignals& operator=(const CommandWaitSignals&) = delete;

  // In the child: the command starts with the signals as this program got them.
  void RestoreInChild() const {
    sigaction(SIGQUIT, &previousQuit_, nullptr);
    sigaction(SIGCHLD, &previousChild_, nullptr);
    sigprocmask(SIG_SETMASK, &originalMask_, nullptr);
  }
  const SignalWatch& watch() const { return watch_; }

 private:
  sigset_t originalMask_;
  SignalWatch watch_;
  struct sigaction previousQuit_ {};
  struct sigaction previousChild_ {};
};

// What the child needs, made before the fork: after it, only
// async-signal-safe calls until exec.
struct CommandStart {
  std::vector<std::string> words;
  std::vector<std::string> environment;
  std::string directory;
  InheritedLock lock;  // the lock's open files, which the command inherits
};

// The environment of this program, with the lock that the command inherits
// named in it (in place of one this program inherited itself).
std::vector<std::string> CommandEnvironment(const InheritedLock& lock) {
  const std::string prefix = std::string(inheritedLockVariable) + "=";
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, prefix.c_str(), prefix.size()) != 0) environment.emplace_back(*entry);
  }
  environment.push_back(prefix + FormatInheritedLock(lock));
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child: "zelphoria: cannot <what> <name>: <reason>", and its end.
[[noreturn]] void FailInChild(const char* what, const char* name, int error, int status) {
  const char* reason = std::strerror(error);
  for (const char* part : {"zelphoria: cannot ", what, " ", name, ": ", reason, "\n"}) {
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, part, std::strlen(part));
  }
  ::_exit(status);
}

// In the child: the command runs in the data directory and holds the lock
// through descriptors it inherits, so that the lock lasts while it runs,
// even when this program is killed.
[[noreturn]] void RunCommand(const CommandWaitSignals& signals, const CommandStart& start,
                             char* const* argv, char* const* environment) {
  signals.RestoreInChild();
  for (const InheritedLock::File& file : start.lock.files) ::fcntl(file.descriptor, F_SETFD, 0);
  if (::chdir(start.directory.c_str()) != 0) {
    FailInChild("change to", start.directory.c_str(), errno, commandNotRunStatus);
  }
  ::execvpe(argv[0], argv, environment);
  const int error = errno;
  FailInChild("run", argv[0], error, error == ENOENT ? commandNotFoundStatus : commandNotRunStatus);
}

// An exit with 3 gives 3; a command killed by SIGKILL, 9, gives 137.
int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return signalStatusBase + WTERMSIG(waitStatus);
  return 1;
}

// A signal the terminal sent (Ctrl-C, a hang-up) reached the command too,
// when it is in this program's group; any other is passed on to it.
void PassOn(const CaughtSignal& signal, pid_t child) {
  if (signal.fromKernel && ::getpgid(child) == ::getpgrp()) return;
  ::kill(child, signal.number);
}

// How often the end of a command is looked for where the system cannot
// tell it at once (a kernel without process descriptors).
constexpr int commandLookMilliseconds = 50;

// Waits for the command to end, passing SIGHUP, SIGTERM and SIGINT on to
// it meanwhile; its status, as a shell gives it. The command's end is told
// by its process descriptor, not by SIGCHLD, which another thread of this
// process may be the one to get.
int AwaitCommand(pid_t child, const CommandWaitSignals& signals, const std::string& name) {
  const UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, child, 0)));
  for (;;) {
    int waitStatus = 0;
    const pid_t ended = ::waitpid(child, &waitStatus, WNOHANG);
    if (ended == child) return StatusOf(waitStatus);
    if (ended < 0 && errno != EINTR) throw SystemError("wait for", name, errno);
    std::array<pollfd, 2> ready{
        {{signals.watch().descriptor(), POLLIN, 0}, {process.get(), POLLIN, 0}}};
    const int timeout = process.valid() ? -1 : commandLookMilliseconds;
    if (::poll(ready.data(), ready.size(), timeout) < 0 && errno != EINTR) {
      throw SystemError("wait for", name, errno);
    }
    while (const auto signal = signals.watch().TakeCaught()) PassOn(*signal, child);
  }
}

int RunUnderLock(const StoreLock& lock, const NodeDirectory& files,
                 const std::vector<std::string>& command) {
  InheritedLock inherited = lock.ForCommand();
  inherited.holder = ::getpid();
  CommandStart start{command, CommandEnvironment(inherited), files.path().string(), inherited};
  const std::vector<char*> argv = Pointers(start.words);
  const std::vector<char*> environment = Pointers(start.environment);

  const CommandWaitSignals signals;
  const pid_t child = ::fork();
  if (child < 0) throw SystemError("start", command.front(), errno);
  if (child == 0) RunCommand(signals, start, argv.data(), environment.data());
  return AwaitCommand(child, signals, command.front());
}

}  // namespace

LockedRun RunWithStoreLock(const NodeDirectory& files, const std::vector<std::string>& command,
                           const InheritedLock& inherited) {
  const StoreLock lock(files.fileSystem(), files.RealPath(adStoreFileName), storeLockTimeoutSeconds,
                       {}, inherited);
  const FileStamp storeBefore = files.Stamp(adStoreFileName);
  const int status = RunUnderLock(lock, files, command);
  LockedRun run{status, "", SettleTheSysopsStore(files, lock, storeBefore)};
  if (!lock.StillGuardsTheStore()) {
    run.warning = "the lock file " + LockFileOf(files.RealPath(adStoreFileName)).string() +
                  " was deleted or replaced while " + command.front() +
                  " ran: doors may have changed the store meanwhile";
  }
  return run;
}

}  // namespace zelphoria
