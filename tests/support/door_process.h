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
std::optional<int> ReapDoor(pid_t& pid);

// Whether what the operator's terminal received ends as painting ends:
// attributes reset and the cursor at the start of a row below the screen.
bool EndsBelowTheScreen(const std::string& painted);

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
  // The words that start the door; none: the built door (DoorCommand).
  std::vector<std::string> door = {};
};

class DoorProcess {
 public:
  DoorProcess(const std::filesystem::path& nodeDirectory, DoorOptions options = {});
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  PseudoTerminal& callerLine() { return callerLine_; }
  PseudoTerminal* operatorTerminal() { return operatorTerminal_; }
  pid_t pid() const { return pid_; }

  void Send(std::string_view keys) { callerLine_.Send(keys); }
  void Signal(int signal) const;

  // Waits until the caller has been sent `text` after what an earlier wait
  // found; false when it does not come within `seconds` or the door ends
  // without sending it.
  bool AwaitCaller(std::string_view text, double seconds = 10.0);

  // The same for the first of `texts` to come: which one came.
  std::optional<std::size_t> AwaitCallerAny(const std::vector<std::string_view>& texts,
                                            double seconds = 10.0);

  // The exit status once the door has ended (killedBy + the signal when a
  // signal ended it), or nullopt when it is still running after `seconds`.
  std::optional<int> AwaitExit(double seconds = 10.0);

  const std::string& callerSaw() const { return callerSaw_; }
  const std::string& operatorSaw() const { return operatorSaw_; }
  const std::string& errorOutput() const { return errorSaw_; }

 private:
  bool Ended();

  // Reads every side until `done` or `seconds` pass.
  void Pump(const std::function<bool()>& done, double seconds);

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
