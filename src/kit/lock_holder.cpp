#include "kit/lock_holder.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/ad_store_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "kit/locked_edit.h"
#include "text/door_error.h"

namespace zelphoria {
namespace {

constexpr int signalStatusBase = 128;

// While it lives, Ctrl-C and Ctrl-\ on the terminal end only the command,
// which gets them as the whole foreground group does; this program goes on
// waiting, so the lock lasts exactly as long as the command.
class CommandWaitSignals {
 public:
  CommandWaitSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &previousInterrupt_);
    sigaction(SIGQUIT, &ignore, &previousQuit_);
  }
  ~CommandWaitSignals() { Restore(); }
  CommandWaitSignals(const CommandWaitSignals&) = delete;
  CommandWaitSignals& operator=(const CommandWaitSignals&) = delete;

  void Restore() const {
    sigaction(SIGINT, &previousInterrupt_, nullptr);
    sigaction(SIGQUIT, &previousQuit_, nullptr);
  }

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousQuit_ {};
};

// In the child: only async-signal-safe calls until exec.
[[noreturn]] void RunCommand(const CommandWaitSignals& signals, char* const* argv) {
  signals.Restore();
  ::execvp(argv[0], argv);
  const int error = errno;
  const char* reason = std::strerror(error);
  const char prefix[] = "zelphoria: cannot run ";
  [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
  ignored = ::write(STDERR_FILENO, argv[0], std::strlen(argv[0]));
  ignored = ::write(STDERR_FILENO, ": ", 2);
  ignored = ::write(STDERR_FILENO, reason, std::strlen(reason));
  ignored = ::write(STDERR_FILENO, "\n", 1);
  ::_exit(error == ENOENT ? commandNotFoundStatus : commandNotRunStatus);
}

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return signalStatusBase + WTERMSIG(waitStatus);
  return 1;
}

}  // namespace

LockedRun RunWithStoreLock(const NodeDirectory& files, const std::vector<std::string>& command) {
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const StoreLock lock(files.RealPath(adStoreFileName), storeLockTimeoutSeconds);
  const FileStamp storeBefore = files.Stamp(adStoreFileName);
  const CommandWaitSignals signals;
  const pid_t child = ::fork();
  if (child < 0) throw SystemError("start", command.front(), errno);
  if (child == 0) RunCommand(signals, argv.data());
  int waitStatus = 0;
  while (::waitpid(child, &waitStatus, 0) < 0) {
    if (errno != EINTR) throw SystemError("wait for", command.front(), errno);
  }
  LockedRun run{StatusOf(waitStatus), "", SettleTheSysopsStore(files, lock, storeBefore)};
  if (!lock.StillGuardsTheStore()) {
    run.warning = "the lock file " + LockFileOf(files.RealPath(adStoreFileName)).string() +
                  " was deleted or replaced while " + command.front() +
                  " ran: doors may have changed the store meanwhile";
  }
  return run;
}

}  // namespace zelphoria
