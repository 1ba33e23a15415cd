/*
 * Sends console frames to a terminal without waiting for it. Show() queues a screen in frames_,
 * which gets its bytes through the Paint() callback, and WriteMore() writes until the terminal is
 * full. pendingDescriptor() then gives the descriptor to poll before WriteMore() is called again.
 * The destructor alone polls, up to a deadline, to send the rest. Once terminal_ is false, nothing
 * more is painted.
 */
#include "platform/terminal_console_view.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zelphoria {

// frames_ holds a callback with `this` in it, so the view must stay at one address; the deleted
// copies see to that.
TerminalConsoleView::TerminalConsoleView(int fd, const TerminalCapabilities& terminal)
    : fd_(fd),
      terminal_(isatty(fd) != 0),
      capabilities_(terminal),
      frames_([this](const ConsoleScreen* last, const ConsoleScreen& next) {
        return Paint(last, next);
      }) {
  MeasureTerminal();
  if (terminal_) OpenWithoutBlocking();
}

void TerminalConsoleView::OpenWithoutBlocking() {
  // Opening the /proc entry makes a new open file description with flags of its own, where dup()
  // would share them with the shell.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  reopened_.Reset(open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (reopened_.valid() && isatty(reopened_.get())) {
    writeFd_ = reopened_.get();
    return;
  }
  reopened_.Reset();
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0 && fcntl(fd_, F_SETFL, flags | O_NONBLOCK) == 0) sharedFlags_ = flags;
  writeFd_ = fd_;
}

TerminalConsoleView::~TerminalConsoleView() {
  if (terminal_) {
    std::string rest;
    // What is left of the frames goes before the closing bytes: an escape sequence cut in half
    // would swallow the start of them.
    while (frames_.Pending()) {
      const std::string_view bytes = frames_.Unsent();
      rest += bytes;
      frames_.Sent(bytes.size());
    }
    if (noticeShown_) {
      rest += "\x1b[0m\r\n";
    } else if (frames_.Painted() != nullptr) {
      rest += FinishConsole(*frames_.Painted());
    }
    const double deadline = MonotonicNow() + finishSeconds;
    std::string_view unsent = rest;
    while (!unsent.empty()) {
      const ssize_t count = write(writeFd_, unsent.data(), unsent.size());
      if (count > 0) {
        unsent.remove_prefix(static_cast<std::size_t>(count));
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
      const double left = deadline - MonotonicNow();
      if (left <= 0) break;  // a stalled terminal does not hold up the end of the run
      pollfd watch{writeFd_, POLLOUT, 0};
      // The added 1 rounds up: with 0.4 ms left the timeout is 1, not 0, which would make the loop
      // spin until the deadline.
      poll(&watch, 1, static_cast<int>(left * 1000) + 1);
    }
  }
  // Empty when the reopened descriptor is in use, since fd_ was then left as it was.
  if (sharedFlags_) fcntl(fd_, F_SETFL, *sharedFlags_);
}

void TerminalConsoleView::MeasureTerminal() {
  winsize size{};
  const bool known = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
  capabilities_.rows = known ? size.ws_row : 0;
  capabilities_.columns = known ? size.ws_col : 0;
}

// A terminal that does not tell its size is taken to be large enough.
bool TerminalConsoleView::TooSmall() const {
  return capabilities_.rows > 0 && (capabilities_.rows < ConsoleScreen::rows ||
                                    capabilities_.columns < ConsoleScreen::columns);
}

std::string TerminalConsoleView::Paint(const ConsoleScreen* last, const ConsoleScreen& next) {
  if (!TooSmall()) return PaintConsole(last, next, capabilities_);
  // The notice already stands, so further frames add no bytes until Resized() clears the flag.
  if (noticeShown_) return "";
  noticeShown_ = true;
  return PaintSmallTerminalNotice(capabilities_.rows, capabilities_.columns);
}

void TerminalConsoleView::Resized() {
  if (!terminal_) return;
  MeasureTerminal();
  frames_.Forget();
  noticeShown_ = false;
}

void TerminalConsoleView::Show(const ConsoleScreen& screen) {
  if (!terminal_) return;
  frames_.Queue(screen);
  WriteMore();
}

void TerminalConsoleView::WriteMore() {
  while (terminal_ && frames_.Pending()) {
    const std::string_view bytes = frames_.Unsent();
    // A frame can yield no bytes, as under a standing notice; there is nothing to write, and
    // Pending() is asked again.
    if (bytes.empty()) continue;
    const ssize_t count = write(writeFd_, bytes.data(), bytes.size());
    if (count > 0) {
      frames_.Sent(static_cast<std::size_t>(count));
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;  // the rest goes when the terminal has room again
    } else if (count == 0 || errno != EINTR) {
      terminal_ = false;  // the operator's terminal has gone: stop painting
    }
  }
}

int TerminalConsoleView::pendingDescriptor() const {
  return terminal_ && frames_.Pending() ? writeFd_ : -1;
}

}  // namespace zelphoria
