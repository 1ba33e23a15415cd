#pragma once
// SIGWINCH, the operator's terminal changing its size: blocked for the
// process and read from a signalfd, so the key wait sees it in the same
// poll() and the screen is painted again for the new size.

#include <signal.h>

#include "unique_fd.h"

namespace zelphoria {

class ResizeSignal {
 public:
  // Blocks SIGWINCH; without a signalfd, resizes simply go unnoticed.
  ResizeSignal();
  // Forgets resizes not yet taken and unblocks the signal again.
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // Readable while a resize waits to be taken; -1 when none can come.
  int descriptor() const { return signalFd_.get(); }
  // Whether the terminal was resized since the last call; takes every
  // resize that came, since one repaint answers them all.
  bool Take() const;

 private:
  UniqueFd signalFd_;
  sigset_t previousMask_{};
};

}  // namespace zelphoria
