/*
 * Reads the system's clocks: monotonic seconds with their fraction, and the local date as
 * month-day-year text.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdio>

namespace zelphoria {

double MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double SystemClock::MonotonicSeconds() { return MonotonicNow(); }

std::string SystemClock::Today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char date[40];
  // tm_mon counts from 0 and tm_year from 1900, so 11 and 126 become 12 and 2026.
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return date;
}

}  // namespace zelphoria
