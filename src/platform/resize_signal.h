#pragma once
// SIGWINCH, the operator's terminal changing its size: blocked for the
// process and read from a signalfd, so the key wait sees it in the same
// poll() and the screen is painted again for the new size.

#include <signal.h>

#include "platform/signal_watch.h"

namespace zelphoria {

class ResizeSignal {
 public:
  // Blocks SIGWINCH; without a signalfd, resizes simply go unnoticed.
  // Going, forgets resizes not yet taken and unblocks the signal again.
  ResizeSignal();

  // Readable while a resize waits to be taken; -1 when none can come.
  int descriptor() const { return watch_.descriptor(); }
  // Whether the terminal was resized since the last call; takes every
  // resize that came, since one repaint answers them all.
  bool Take() const;

 private:
  SignalWatch watch_;
};

}  // namespace zelphoria
