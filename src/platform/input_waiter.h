#pragma once
// Waits in poll() for a key from the operator, a byte from the caller, or a
// signal that ends the run, and says which came.

#include "host.h"
#include "platform/ending_signals.h"

namespace zelphoria {

class PollInputWaiter : public InputWaiter {
 public:
  explicit PollInputWaiter(const EndingSignals& signals) : signals_(signals) {}

  WaitOutcome WaitForInput(const Keyboard* keyboard, const SerialPort* port,
                           double timeoutSeconds) override;

 private:
  const EndingSignals& signals_;
};

}  // namespace zelphoria
