#pragma once
// Signals blocked for the process and read from a signalfd, so that a
// poll() watches for them beside its other descriptors and nothing runs in
// a handler.

#include <signal.h>

#include <optional>

#include "base/unique_fd.h"

namespace zelphoria {

// A signal taken, and whether the kernel sent it (a terminal's Ctrl-C or
// hang-up, given to its whole foreground group) rather than a program.
struct CaughtSignal {
  int number = 0;
  bool fromKernel = false;
};

class SignalWatch {
 public:
  // Blocks `signals`. Without a signalfd they are unblocked again at once,
  // the descriptor is -1 and `error()` is the errno.
  explicit SignalWatch(const sigset_t& signals);
  // Forgets signals not yet taken and unblocks them again.
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Readable while a signal waits to be taken.
  int descriptor() const { return signalFd_.get(); }
  int error() const { return error_; }
  // The number of a signal that came, once; nullopt when none is waiting.
  std::optional<int> Take() const;
  // The same, with where it came from.
  std::optional<CaughtSignal> TakeCaught() const;

 private:
  UniqueFd signalFd_;
  sigset_t previousMask_{};
  int error_ = 0;
};

}  // namespace zelphoria
