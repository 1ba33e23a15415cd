#include "platform/input_waiter.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>

#include "platform/clock.h"

namespace zelphoria {

namespace {

int Milliseconds(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), static_cast<double>(INT_MAX)));
}

}  // namespace

WaitOutcome PollInputWaiter::WaitForInput(const Keyboard* keyboard, const SerialPort* port,
                                          double timeoutSeconds) {
  std::array<pollfd, 4> watched{};
  std::size_t count = 0;
  watched[count++] = {signals_.descriptor(), POLLIN, 0};
  int resizeIndex = -1;
  if (resizes_ != nullptr && resizes_->descriptor() >= 0) {
    resizeIndex = static_cast<int>(count);
    watched[count++] = {resizes_->descriptor(), POLLIN, 0};
  }
  if (keyboard != nullptr && keyboard->descriptor() >= 0) {
    watched[count++] = {keyboard->descriptor(), POLLIN, 0};
  }
  int portIndex = -1;
  if (port != nullptr && port->descriptor() >= 0) {
    portIndex = static_cast<int>(count);
    watched[count++] = {port->descriptor(), POLLIN, 0};
  }
  const double deadline = MonotonicNow() + timeoutSeconds;
  for (;;) {
    const int timeout = timeoutSeconds < 0 ? -1 : Milliseconds(deadline - MonotonicNow());
    const int ready = poll(watched.data(), count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitOutcome::Failed(errno);
    if (ready == 0) return WaitOutcome::TimedOut();
    if ((watched[0].revents & POLLIN) != 0) {
      if (const auto signal = signals_.Take()) return WaitOutcome::Signal(*signal);
    }
    if (portIndex >= 0 && (watched[portIndex].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return WaitOutcome::HungUp();
    }
    int signalsOnly = watched[0].revents != 0 ? 1 : 0;  // already taken elsewhere
    if (resizeIndex >= 0 && watched[resizeIndex].revents != 0) {
      if (resizes_->Take()) return WaitOutcome::Resized();
      ++signalsOnly;
    }
    if (ready == signalsOnly) continue;
    return WaitOutcome::InputReady();
  }
}

}  // namespace zelphoria
