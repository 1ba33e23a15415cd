#pragma once
// Waits in poll() for a key from the operator, a byte from the caller, a
// signal that ends the run or a resize of the operator's terminal, and says
// which came.

#include "host.h"
#include "platform/ending_signals.h"
#include "platform/resize_signal.h"

namespace zelphoria {

class PollInputWaiter : public InputWaiter {
 public:
  // `resizes` may be null: nobody is told of the terminal's size.
  explicit PollInputWaiter(const EndingSignals& signals, const ResizeSignal* resizes = nullptr)
      : signals_(signals), resizes_(resizes) {}

  WaitOutcome WaitForInput(const Keyboard* keyboard, const SerialPort* port,
                           double timeoutSeconds) override;

 private:
  const EndingSignals& signals_;
  const ResizeSignal* resizes_;
};

}  // namespace zelphoria
