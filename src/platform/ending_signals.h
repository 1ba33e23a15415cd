#pragma once
// SIGHUP, SIGTERM and SIGINT end the run in order: they are blocked for the
// process and read from a signalfd, so whatever waits (for a key, for the
// line to take bytes) can watch for them in the same poll() and unwind with
// the terminal restored.

#include <signal.h>

#include <optional>

#include "platform/signal_watch.h"

namespace zelphoria {

class EndingSignals {
 public:
  // Blocks the signals; throws DoorError when the signalfd cannot be made.
  // Going, forgets signals not yet taken and unblocks them again.
  EndingSignals();

  // Readable while a signal waits to be taken.
  int descriptor() const { return watch_.descriptor(); }
  // The number of a signal that came, once; nullopt when none is waiting.
  std::optional<int> Take() const { return watch_.Take(); }

 private:
  SignalWatch watch_;
};

}  // namespace zelphoria
