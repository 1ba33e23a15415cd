#pragma once
// SIGHUP, SIGTERM and SIGINT end the run in order: they are blocked for the
// process and read from a signalfd, so whatever waits (for a key, for the
// line to take bytes) can watch for them in the same poll() and unwind with
// the terminal restored.

#include <signal.h>

#include <optional>

#include "unique_fd.h"

namespace zelphoria {

class EndingSignals {
 public:
  // Blocks the signals; throws DoorError when the signalfd cannot be made.
  EndingSignals();
  // Forgets signals not yet taken and unblocks them again.
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // Readable while a signal waits to be taken.
  int descriptor() const { return signalFd_.get(); }
  // The number of a signal that came, once; nullopt when none is waiting.
  std::optional<int> Take() const;

 private:
  UniqueFd signalFd_;
  sigset_t previousMask_{};
};

}  // namespace zelphoria
