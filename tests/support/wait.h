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

void PauseMilliseconds(int milliseconds);

// Polls `done` until it holds or `seconds` have passed; true when it held.
bool PollUntil(const std::function<bool()>& done, double seconds);

}  // namespace zelphoria::testing
