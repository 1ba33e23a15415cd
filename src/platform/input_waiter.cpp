#include "platform/input_waiter.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <optional>

#include "platform/clock.h"
#include "platform/terminal_console_view.h"

namespace zelphoria {

namespace {

// Whether bytes are waiting to be read on `fd`. A descriptor that cannot
// say (a terminal once hung up, whose input the kernel dropped) has none.
bool BytesWaiting(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 && count > 0;
}

// What the caller's line reports: the bytes that came before a hang-up are
// keys like any other, so the hang-up counts only once none are left (a
// hung-up terminal or socket says POLLIN with nothing to read).
std::optional<WaitOutcome> LineOutcome(int fd, short revents) {
  if ((revents & POLLNVAL) != 0) return WaitOutcome::HungUp();
  if ((revents & (POLLHUP | POLLERR)) != 0) {
    return BytesWaiting(fd) ? WaitOutcome::InputReady() : WaitOutcome::HungUp();
  }
  if (revents != 0) return WaitOutcome::InputReady();
  return std::nullopt;
}

}  // namespace

int PollMilliseconds(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), static_cast<double>(INT_MAX)));
}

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
    const int timeout = timeoutSeconds < 0 ? -1 : PollMilliseconds(deadline - MonotonicNow());
    const int ready = poll(watched.data(), count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return WaitOutcome::Failed(errno);
    if (ready == 0) return WaitOutcome::TimedOut();
    if ((watched[0].revents & POLLIN) != 0) {
      if (const auto signal = signals_.Take()) return WaitOutcome::Signal(*signal);
    }
    const std::optional<WaitOutcome> line =
        portIndex >= 0 ? LineOutcome(lineFd, watched[portIndex].revents) : std::nullopt;
    if (line && line->event == WaitOutcome::Event::lineHungUp) return *line;
    if (resizeIndex >= 0 && watched[resizeIndex].revents != 0 && resizes_->Take()) {
      return WaitOutcome::Resized();
    }
    // The operator's terminal has room again (or has gone, which the
    // write finds out): paint on, and go on waiting.
    if (consoleIndex >= 0 && watched[consoleIndex].revents != 0) console_->WriteMore();
    if (line || (keyboardIndex >= 0 && watched[keyboardIndex].revents != 0)) {
      return WaitOutcome::InputReady();
    }
    // Else only signals already taken elsewhere, or the console's room.
  }
}

}  // namespace zelphoria
