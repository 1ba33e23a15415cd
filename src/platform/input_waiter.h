#pragma once
// Waits in poll() for a key from the operator, a byte from the caller, a
// signal that ends the run or a resize of the operator's terminal, and says
// which came. Meanwhile it paints what the operator's terminal could not
// take before, as it drains.

#include "platform/ending_signals.h"
#include "platform/resize_signal.h"
#include "terminal/host.h"

namespace zelphoria {

class TerminalConsoleView;

// A wait of `seconds` as poll() takes it: never shorter, so a wait of less
// than a millisecond does not become a poll that returns at once.
int PollMilliseconds(double seconds);

class PollInputWaiter {
 public:
  // `resizes` may be null: nobody is told of the terminal's size.
  // `console` may be null: nothing waits to be painted.
  explicit PollInputWaiter(const EndingSignals& signals, const ResizeSignal* resizes = nullptr,
                           TerminalConsoleView* console = nullptr)
      : signals_(signals), resizes_(resizes), console_(console) {}

  // Watches the keyboard's and the caller's line's descriptors, each when
  // not -1. A negative timeout waits without limit. The line has hung up
  // only once no byte it received before is left to read.
  WaitOutcome WaitForInput(int keyboardFd, int lineFd, double timeoutSeconds);

 private:
  const EndingSignals& signals_;
  const ResizeSignal* resizes_;
  TerminalConsoleView* console_;
};

}  // namespace zelphoria
