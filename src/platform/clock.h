#pragma once
// The system's clocks: a monotonic one for the idle limit (a wait across
// midnight or a change of the system time still lasts as long), and the
// local calendar date.

#include <string>

#include "terminal/host.h"

namespace zelphoria {

// Seconds of the monotonic clock, for waits and time limits.
double MonotonicNow();

class SystemClock : public Clock {
 public:
  double MonotonicSeconds() override;
  std::string Today() override;
};

}  // namespace zelphoria
