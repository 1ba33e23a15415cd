#include "door/terminal_channel.h"

#include <algorithm>
#include <string>
#include <utility>

#include "text/door_error.h"

namespace zelphoria {

TerminalChannel::TerminalChannel(ConsoleScreen& console, ConsoleView& view, Keyboard* keyboard,
                                 Clock& clock, InputWaiter& waiter, ErrorLog* log)
    : console_(console),
      view_(view),
      keyboard_(keyboard),
      clock_(clock),
      waiter_(waiter),
      log_(log) {}

TerminalChannel::~TerminalChannel() = default;

void TerminalChannel::AttachCaller(bool localMode, std::unique_ptr<SerialPort> port,
                                   std::string portName) {
  localMode_ = localMode;
  port_ = std::move(port);
  portName_ = std::move(portName);
}

void TerminalChannel::SendRemote(std::string_view text) {
  if (localMode_) return;
  if (!port_) {
    throw DoorError("write to the caller: no port is open for the drop file's port \"" + portName_ +
                    "\"; the supported ports are COM0 (local), COM1 and COM2");
  }
  std::string bytes;
  bytes.reserve(text.size() + 1);
  bytes.append(text);
  bytes.push_back('\r');
  try {
    port_->Write(bytes);
  } catch (const LineWriteInterrupted& interrupted) {
    throw EndOfRun{128 + interrupted.signal};
  }
}

void TerminalChannel::SendLine(std::string_view line, std::string_view remotePrefix) {
  std::string remote;
  remote.reserve(remotePrefix.size() + line.size() + 1);
  remote.append(remotePrefix);
  remote.append(line);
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
    if (heldConsoleKey_.empty() && keyboard_ != nullptr) heldConsoleKey_ = keyboard_->PollKey();
    if (!localMode_ && port_) {
      if (const auto byte = port_->ReadByte()) return Key(1, static_cast<char>(*byte));
    }
    if (!heldConsoleKey_.empty()) return std::exchange(heldConsoleKey_, Key());
    double timeLeft = idleLimitSeconds - elapsed;
    if (runDeadline_) timeLeft = std::min(timeLeft, *runDeadline_ - now);
    // A little past the limit, so the next pass sees it passed.
    AwaitInput(localMode_ ? nullptr : port_.get(), timeLeft + 0.001);
  }
}

void TerminalChannel::WaitLocalKey() {
  ShowConsole();
  if (keyboard_ == nullptr) return;
  for (;;) {
    if (!heldConsoleKey_.empty() || !keyboard_->PollKey().empty()) return;
    if (keyboard_->descriptor() < 0) return;  // the keyboard has gone away
    AwaitInput(nullptr, -1.0);
  }
}

void TerminalChannel::AwaitInput(const SerialPort* port, double timeoutSeconds) {
  const WaitOutcome outcome = waiter_.WaitForInput(keyboard_, port, timeoutSeconds);
  switch (outcome.event) {
    case WaitOutcome::Event::inputReady:
    case WaitOutcome::Event::timedOut:
      return;  // the caller's loop looks again
    case WaitOutcome::Event::terminalResized:
      view_.Resized();
      ShowConsole();
      return;
    case WaitOutcome::Event::lineHungUp: {
      const std::string line = port != nullptr ? port->name() : std::string();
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

void TerminalChannel::EndRunIfAsked() { AwaitInput(localMode_ ? nullptr : port_.get(), 0.0); }

void TerminalChannel::NoteForTheLog(const std::string& line) {
  if (log_ != nullptr) log_->Note(line);
}

void TerminalChannel::ShowConsole() { view_.Show(console_); }

}  // namespace zelphoria
