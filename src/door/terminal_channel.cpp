#include "door/terminal_channel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "base/door_error.h"

namespace zelphoria {

TerminalChannel::TerminalChannel(ConsoleScreen& console, Machine& machine, Clock& clock,
                                 ErrorLog* log)
    : console_(console), machine_(machine), clock_(clock), log_(log) {}

TerminalChannel::~TerminalChannel() {
  if (callerOpen_) machine_.CloseCaller();
}

void TerminalChannel::AttachCaller(bool localMode,
                                   const std::optional<ConnectionRequest>& connection,
                                   std::string portName) {
  localMode_ = localMode;
  portName_ = std::move(portName);
  if (!connection) return;
  try {
    machine_.OpenCaller(*connection);
  } catch (const LineWriteInterrupted& interrupted) {  // while a connection was being made
    throw EndOfRun{128 + interrupted.signal};
  }
  callerOpen_ = true;
}

void TerminalChannel::SendRemote(std::string_view text) {
  if (localMode_) return;
  if (!callerOpen_) {
    throw DoorError("write to the caller: no port is open for the drop file's port \"" + portName_ +
                    "\"; the supported ports are COM0 (local), COM1 and COM2");
  }
  if (lineGone_) return;  // nobody reads it; the keys sent before are still read
  std::string bytes;
  bytes.reserve(text.size() + 1);
  bytes.append(text);
  bytes.push_back('\r');
  try {
    machine_.WriteToCaller(bytes);
  } catch (const LineWriteInterrupted& interrupted) {
    throw EndOfRun{128 + interrupted.signal};
  } catch (const LineHungUp& hangUp) {
    lineGone_ = hangUp.what();
  }
}

void TerminalChannel::SendLine(std::string_view line, std::string_view remotePrefix) {
  std::string remote;
  remote.reserve(remotePrefix.size() + line.size() + 1);
  remote.append(remotePrefix);
  remote.append(line);
  // SendRemote adds its CR after this LF, so "Hi" without a prefix goes out as H, i, LF, CR.
  remote.push_back('\n');
  SendRemote(remote);
  console_.WriteText(line);
  console_.EndLine();
}

Key TerminalChannel::WaitKey() {
  ShowConsole();
  const double start = clock_.MonotonicSeconds();
  for (;;) {
    const double now = clock_.MonotonicSeconds();
    const double elapsed = now - start;
    if (elapsed > idleLimitSeconds) EndRunAtTimeLimit();
    if (runDeadline_ && now > *runDeadline_) EndRunAtTimeLimit();
    if (heldConsoleKey_.empty()) heldConsoleKey_ = machine_.PollKey();
    if (CallerAttached()) {
      if (const auto byte = NextCallerByte()) {
        return Key(1, static_cast<char>(*byte));
      }
      // Every key the line brought before it went is taken: none will come.
      if (lineGone_) throw LineHungUp(*lineGone_);
    }
    if (!heldConsoleKey_.empty()) return std::exchange(heldConsoleKey_, Key());
    double timeLeft = idleLimitSeconds - elapsed;
    if (runDeadline_) timeLeft = std::min(timeLeft, *runDeadline_ - now);
    // A little past the limit, so the next pass sees it passed.
    AwaitInput(CallerAttached(), timeLeft + 0.001);
  }
}

bool TerminalChannel::ReadCaller(double seconds, const std::function<bool(unsigned char)>& take) {
  const double end = clock_.MonotonicSeconds() + seconds;
  for (;;) {
    while (const auto byte = NextCallerByte()) {
      if (take(*byte)) return true;
    }
    if (lineGone_) throw LineHungUp(*lineGone_);
    const double left = end - clock_.MonotonicSeconds();
    if (left <= 0) return false;
    if (heldConsoleKey_.empty()) heldConsoleKey_ = machine_.PollKey();
    AwaitInput(true, left);
  }
}

void TerminalChannel::WaitLocalKey() {
  ShowConsole();
  for (;;) {
    if (!heldConsoleKey_.empty() || !machine_.PollKey().empty()) return;
    if (!machine_.KeyboardAttached()) return;  // no keyboard, or it has gone away
    AwaitInput(false, -1.0);
  }
}

void TerminalChannel::AwaitInput(bool watchCaller, double timeoutSeconds) {
  const WaitOutcome outcome = machine_.WaitForInput(watchCaller, timeoutSeconds);
  switch (outcome.event) {
    case WaitOutcome::Event::inputReady:
    case WaitOutcome::Event::timedOut:
      return;  // the caller's loop looks again
    case WaitOutcome::Event::terminalResized:
      machine_.ConsoleResized();
      ShowConsole();
      return;
    case WaitOutcome::Event::lineHungUp: {
      const std::string line = watchCaller ? machine_.CallerName() : std::string();
      throw DoorError("wait for the caller's line" + (line.empty() ? "" : " " + line) +
                      ": the line hung up");
    }
    case WaitOutcome::Event::signalArrived:
      throw EndOfRun{128 + outcome.signal};
    case WaitOutcome::Event::waitFailed:
      throw SystemError("wait for", "a key or the caller's line", outcome.error);
  }
}

void TerminalChannel::EndRunAtTimeLimit() { throw EndOfRun{0}; }

void TerminalChannel::EndRunIfAsked() {
  AwaitInput(CallerAttached(), 0.0);
  if (CallerAttached()) KeepTypedAhead();
}

void TerminalChannel::KeepTypedAhead() {
  while (typedAhead_.size() < maxTypedAhead) {
    const auto byte = machine_.ReadFromCaller();
    if (!byte) return;
    typedAhead_.push_back(static_cast<char>(*byte));
  }
}

std::optional<unsigned char> TerminalChannel::NextCallerByte() {
  if (typedAhead_.empty()) return machine_.ReadFromCaller();
  const auto byte = static_cast<unsigned char>(typedAhead_.front());
  typedAhead_.erase(0, 1);
  return byte;
}

void TerminalChannel::NoteForTheLog(const std::string& line) {
  if (log_ != nullptr) log_->Note(line);
}

void TerminalChannel::ShowConsole() { machine_.ShowConsole(console_); }

}  // namespace zelphoria
