#pragma once
// Waiting in tests for something another process or terminal does: the
// product's monotonic clock, a short pause and a poll with a deadline.

#include <time.h>

#include <functional>

#include "platform/clock.h"

namespace zelphoria::testing {

// How long a screen may take to show what a step expects: generous, as the
// tests run side by side and under sanitizers.
constexpr double screenSeconds = 20.0;

inline void PauseMilliseconds(int milliseconds) {
  const timespec pause{0, milliseconds * 1'000'000L};
  nanosleep(&pause, nullptr);
}

// Polls `done` until it holds or `seconds` have passed; true when it held.
inline bool PollUntil(const std::function<bool()>& done, double seconds) {
  const double deadline = MonotonicNow() + seconds;
  for (;;) {
    if (done()) return true;
    if (MonotonicNow() > deadline) return false;
    PauseMilliseconds(25);
  }
}

}  // namespace zelphoria::testing
