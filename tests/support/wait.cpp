#include "wait.h"

namespace zelphoria::testing {

void PauseMilliseconds(int milliseconds) {
  const timespec pause{0, milliseconds * 1'000'000L};
  nanosleep(&pause, nullptr);
}

bool PollUntil(const std::function<bool()>& done, double seconds) {
  const double deadline = MonotonicNow() + seconds;
  for (;;) {
    if (done()) return true;
    if (MonotonicNow() > deadline) return false;
    PauseMilliseconds(25);
  }
}

}  // namespace zelphoria::testing
