#include "platform/input_waiter.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>

#include "platform/clock.h"
#include "platform/terminal_console_view.h"

namespace zelphoria {

namespace {

int Milliseconds(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), static_cast<double>(INT_MAX)));
}

}  // namespace

WaitOutcome PollInputWaiter::WaitForInput(int keyboardFd, int lineFd, double timeoutSeconds) {
  const double deadline = MonotonicNow() + timeoutSeconds;
  for (;;) {
    std::array<pollfd, 5> watched{};
    std::size_t count = 0;
    // Watches a descriptor, when there is one; gives its place, or -1.
    const auto watch = [&watched, &count](int fd, short events) {
      if (fd < 0) return -1;
      watched[count] = {fd, events, 0};
      return static_cast<int>(count++);
    };
    watch(signals_.descriptor(), POLLIN);  // always there, at 0
    const int resizeIndex = watch(resizes_ != nullptr ? resizes_->descriptor() : -1, POLLIN);
    const int keyboardIndex = watch(keyboardFd, POLLIN);
    const int portIndex = watch(lineFd, POLLIN);
    const int consoleIndex =
        watch(console_ != nullptr ? console_->pendingDescriptor() : -1, POLLOUT);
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
    if (resizeIndex >= 0 && watched[resizeIndex].revents != 0 && resizes_->Take()) {
      return WaitOutcome::Resized();
    }
    // The operator's terminal has room again (or has gone, which the
    // write finds out): paint on, and go on waiting.
    if (consoleIndex >= 0 && watched[consoleIndex].revents != 0) console_->WriteMore();
    const bool input = (keyboardIndex >= 0 && watched[keyboardIndex].revents != 0) ||
                       (portIndex >= 0 && watched[portIndex].revents != 0);
    if (input) return WaitOutcome::InputReady();
    // Else only signals already taken elsewhere, or the console's room.
  }
}

}  // namespace zelphoria
