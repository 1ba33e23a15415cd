#pragma once
// Waits in poll() for a key from the operator or a byte from the caller, and
// turns SIGHUP, SIGTERM and SIGINT into an orderly end of the run: they are
// blocked for the process and read from a signalfd in the same poll(), so a
// signal ends the run at the next wait with the terminal restored.

#include <signal.h>

#include "host.h"

namespace zelphoria {

class PollInputWaiter : public InputWaiter {
 public:
  // Blocks the signals; throws DoorError when the signalfd cannot be made.
  PollInputWaiter();
  // Forgets signals not yet taken and unblocks them again.
  ~PollInputWaiter() override;
  PollInputWaiter(const PollInputWaiter&) = delete;
  PollInputWaiter& operator=(const PollInputWaiter&) = delete;

  // Throws EndOfRun{128 + the signal's number} when a signal came, and
  // DoorError when the port reports a hang-up.
  void WaitForInput(const Keyboard* keyboard, const SerialPort* port,
                    double timeoutSeconds) override;

 private:
  void TakeSignal();

  int signalFd_ = -1;
  sigset_t previousMask_{};
};

}  // namespace zelphoria
