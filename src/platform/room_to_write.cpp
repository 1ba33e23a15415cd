#include "platform/room_to_write.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/door_error.h"
#include "platform/clock.h"
#include "terminal/host.h"

namespace zelphoria {

void FailOnLine(const std::string& operation, const std::string& name, const std::string& reason) {
  const std::string report = operation + " " + name + ": " + reason;
  if (reason.rfind(hungUpReason, 0) == 0) throw LineHungUp(report);
  throw DoorError(report);
}

std::string LineFailureReason(int error, HangUpRule hungUp) {
  const std::string reason = std::strerror(error);
  return hungUp(error) ? std::string(hungUpReason) + " (" + reason + ")" : reason;
}

std::string SecondsText(double seconds) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), seconds);
  return std::string(text.data(), result.ptr);
}

std::string AwaitRoomToWrite(int fd, const EndingSignals* signals, double stallLimit,
                             const std::function<std::string(double waited)>& eachTurn) {
  const double start = MonotonicNow();
  for (;;) {
    std::array<pollfd, 2> watch{{{fd, POLLOUT, 0}, {-1, POLLIN, 0}}};
    if (signals != nullptr) watch[1].fd = signals->descriptor();
    const int ready = poll(watch.data(), watch.size(), 100);
    if (ready < 0 && errno != EINTR) return std::strerror(errno);
    if (ready > 0) {
      // A signal ends the run at once, not when the line gives up.
      if ((watch[1].revents & POLLIN) != 0) {
        if (const auto signal = signals->Take()) throw LineWriteInterrupted{*signal};
      }
      if ((watch[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return std::string(hungUpReason);
      if ((watch[0].revents & POLLOUT) != 0) return "";
    }
    const double waited = MonotonicNow() - start;
    if (eachTurn) {
      if (std::string reason = eachTurn(waited); !reason.empty()) return reason;
    }
    if (waited > stallLimit) {
      return "the line took no bytes for " + SecondsText(stallLimit) + " seconds";
    }
  }
}

}  // namespace zelphoria
