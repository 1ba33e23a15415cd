#pragma once
// The machine on Linux: the operator's terminal on standard input and
// output, the caller's line on the device the request names, and one
// poll() over all of them and the signals that end the run.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connection_opener.h"
#include "platform/ending_signals.h"
#include "platform/host_settings.h"
#include "platform/inherited_descriptors.h"
#include "platform/input_waiter.h"
#include "platform/keyboard.h"
#include "platform/resize_signal.h"
#include "platform/terminal_console_view.h"
#include "terminal/caller_line.h"
#include "terminal/host.h"

namespace zelphoria {

class PosixMachine : public Machine {
 public:
  // `callerOnOwnTerminal`: the board handed the caller over on this
  // terminal. It is then the caller's line alone: no console is painted on
  // it and no keyboard reads it.
  // `inherited`: what the board left open, closed before the caller's
  // line is opened. `standardErrorIsTheCallers` runs when the line opened
  // is standard error too, whose notes must then go elsewhere.
  PosixMachine(const HostSettings& settings, bool callerOnOwnTerminal,
               InheritedDescriptors inherited = {},
               std::function<void()> standardErrorIsTheCallers = {});
  // Closes the caller's line, restores the keyboard's terminal modes and
  // leaves the last screen standing, in that order.
  ~PosixMachine() override;
  PosixMachine(const PosixMachine&) = delete;
  PosixMachine& operator=(const PosixMachine&) = delete;

  std::string PollKey() override;
  bool KeyboardAttached() const override;

  void CloseWhatTheBoardLeftOpen(const std::optional<ConnectionRequest>& caller) override;
  void UseCallerTerminal(CallerTerminal terminal) override;
  void OpenCaller(const ConnectionRequest& request) override;
  void CloseCaller() override;
  void WriteToCaller(std::string_view bytes) override;
  std::optional<unsigned char> ReadFromCaller() override;
  std::string CallerName() const override;
  CallerTerminalHints CallerHints() const override;

  WaitOutcome WaitForInput(bool watchCaller, double timeoutSeconds) override;

  void ShowConsole(const ConsoleScreen& screen) override;
  void ConsoleResized() override;

 private:
  // First: from here on the ending signals wait for the next key wait.
  const EndingSignals signals_;
  const ResizeSignal resizes_;  // the operator's terminal, painted again at its new size
  TerminalConsoleView view_;
  PollInputWaiter waiter_;
  const std::unique_ptr<TerminalKeyboard> keyboard_;
  PosixPortOpener ports_;
  InheritedDescriptors inherited_;
  std::vector<int> portsNamedByDescriptor_;  // COM1 and COM2 as /dev/fd/N, opened later
  std::function<void()> standardErrorIsTheCallers_;
  OpenedLine caller_;
  bool callerOnStandardStreams_ = false;  // no console, no keyboard from the open on
};

}  // namespace zelphoria
