#pragma once
// The built door run as a board runs it: a child process in a node
// directory, the caller's line on a pseudo-terminal that ZELPHORIA_COM1
// names, and optionally the operator's terminal on another one. Whatever the
// door sends is read as it comes, so it never blocks on a full line.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "door_launch.h"
#include "pseudo_terminal.h"

namespace zelphoria::testing {

// Exit status of a door killed by a signal: 1000 + the signal.
constexpr int killedBy = 1000;

// Reaps the child `pid` once it has ended: its exit status, or killedBy
// plus the signal that ended it; `pid` is -1 then. nullopt while it runs.
inline std::optional<int> ReapDoor(pid_t& pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : killedBy + WTERMSIG(status);
}

// Whether what the operator's terminal received ends as painting ends:
// attributes reset and the cursor at the start of a row below the screen.
inline bool EndsBelowTheScreen(const std::string& painted) {
  static const std::regex finish("\x1b\\[0m\x1b\\[[0-9]*(;1)?H(\r\n)?$");
  return std::regex_search(painted, finish);
}

struct DoorOptions {
  std::vector<std::string> tracer;  // a command that runs the door, such as strace
  // The door's standard input and output; null for /dev/null (no local
  // keyboard, nothing painted).
  PseudoTerminal* operatorTerminal = nullptr;
  // Runs in the child right before the door starts: limits, identity.
  std::function<void()> inChild;
  // Standard error on the operator's terminal too, as at a board's console,
  // instead of collected in errorOutput().
  bool errorsOnOperatorTerminal = false;
  std::vector<std::string> arguments = {};  // the door's own, such as a drop file's path
  // Standard error a pipe whose reader has gone away before the door starts.
  bool errorReaderGone = false;
  std::vector<std::string> environment = {};  // more variables, such as SBBSNNUM=3
};

class DoorProcess {
 public:
  DoorProcess(const std::filesystem::path& nodeDirectory, DoorOptions options = {})
      : operatorTerminal_(options.operatorTerminal) {
    int errorPipe[2];
    if (pipe2(errorPipe, O_CLOEXEC) != 0) return;
    if (options.errorReaderGone) {
      close(errorPipe[0]);
      errorPipe[0] = -1;
    }
    std::vector<std::string> command = options.tracer;
    command.push_back(ZELPHORIA_BINARY);
    command.insert(command.end(), options.arguments.begin(), options.arguments.end());
    std::vector<std::string> environment = options.environment;
    environment.push_back("ZELPHORIA_COM1=" + callerLine_.slavePath());
    pid_ = LaunchDoor({std::move(command), DoorEnvironment(environment, !options.tracer.empty()),
                       nodeDirectory.string(),
                       operatorTerminal_ != nullptr ? operatorTerminal_->slavePath() : "/dev/null",
                       options.errorsOnOperatorTerminal ? -1 : errorPipe[1],
                       std::move(options.inChild)});
    close(errorPipe[1]);
    errorOutput_ = errorPipe[0];
    if (errorOutput_ >= 0) fcntl(errorOutput_, F_SETFL, O_NONBLOCK);
  }
  ~DoorProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (errorOutput_ >= 0) close(errorOutput_);
  }
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  PseudoTerminal& callerLine() { return callerLine_; }
  PseudoTerminal* operatorTerminal() { return operatorTerminal_; }
  pid_t pid() const { return pid_; }

  void Send(std::string_view keys) { callerLine_.Send(keys); }
  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }

  // Waits until the caller has been sent `text` after what an earlier wait
  // found; false when it does not come within `seconds` or the door ends
  // without sending it.
  bool AwaitCaller(std::string_view text, double seconds = 10.0) {
    return AwaitCallerAny({text}, seconds).has_value();
  }

  // The same for the first of `texts` to come: which one came.
  std::optional<std::size_t> AwaitCallerAny(const std::vector<std::string_view>& texts,
                                            double seconds = 10.0) {
    const auto found = [&]() -> std::optional<std::size_t> {
      std::size_t first = std::string::npos;
      std::optional<std::size_t> which;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t at = callerSaw_.find(texts[i], consumed_);
        if (at < first) {
          first = at;
          which = i;
        }
      }
      if (which) consumed_ = first + texts[*which].size();
      return which;
    };
    std::optional<std::size_t> seen;
    Pump([&] { return (seen = found()).has_value() || Ended(); }, seconds);
    if (seen) return seen;
    if (Ended()) Pump([] { return false; }, 0.05);  // what is still on its way
    return found();
  }

  // The exit status once the door has ended (killedBy + the signal when a
  // signal ended it), or nullopt when it is still running after `seconds`.
  std::optional<int> AwaitExit(double seconds = 10.0) {
    Pump([&] { return Ended(); }, seconds);
    Pump([] { return false; }, 0.05);  // what is still on its way
    return status_;
  }

  const std::string& callerSaw() const { return callerSaw_; }
  const std::string& operatorSaw() const { return operatorSaw_; }
  const std::string& errorOutput() const { return errorSaw_; }

 private:
  bool Ended() {
    if (pid_ <= 0) return true;
    status_ = ReapDoor(pid_);
    return status_.has_value();
  }

  // Reads every side until `done` or `seconds` pass.
  void Pump(const std::function<bool()>& done, double seconds) {
    const double deadline = MonotonicNow() + seconds;
    while (!done() && MonotonicNow() < deadline) {
      std::vector<pollfd> watch;
      std::vector<std::string*> into;
      auto add = [&](int fd, std::string* saw) {
        if (fd < 0) return;
        watch.push_back({fd, POLLIN, 0});
        into.push_back(saw);
      };
      add(callerLine_.master(), &callerSaw_);
      if (operatorTerminal_ != nullptr) add(operatorTerminal_->master(), &operatorSaw_);
      add(errorOutput_, &errorSaw_);
      if (poll(watch.data(), watch.size(), 5) <= 0) continue;
      bool anyBytes = false;
      for (std::size_t i = 0; i < watch.size(); ++i) {
        if ((watch[i].revents & POLLIN) == 0) continue;
        char buffer[65536];
        const ssize_t count = read(watch[i].fd, buffer, sizeof buffer);
        if (count <= 0) continue;
        into[i]->append(buffer, static_cast<std::size_t>(count));
        anyBytes = true;
      }
      // A side that has hung up stays ready without bytes: no spinning on it.
      if (!anyBytes) usleep(5000);
    }
  }

  // Declared first: the environment names its slave before the door starts.
  PseudoTerminal callerLine_;
  PseudoTerminal* operatorTerminal_;
  pid_t pid_ = -1;
  int errorOutput_ = -1;
  std::optional<int> status_;
  std::string callerSaw_;
  std::string operatorSaw_;
  std::string errorSaw_;
  std::size_t consumed_ = 0;
};

}  // namespace zelphoria::testing
