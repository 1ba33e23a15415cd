#include "platform/keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/key_decoder.h"

namespace zelphoria {

std::unique_ptr<TerminalKeyboard> TerminalKeyboard::Open(int fd) {
  termios saved{};
  if (!isatty(fd) || tcgetattr(fd, &saved) != 0) return nullptr;
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Reads never wait: poll() says when a key is there.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return nullptr;
  return std::unique_ptr<TerminalKeyboard>(new TerminalKeyboard(fd, saved));
}

TerminalKeyboard::TerminalKeyboard(int fd, const termios& saved) : fd_(fd), saved_(saved) {}

TerminalKeyboard::~TerminalKeyboard() { tcsetattr(fd_, TCSANOW, &saved_); }

bool TerminalKeyboard::ReadAvailable(int timeoutMilliseconds) {
  if (gone_) return false;
  pollfd watch{fd_, POLLIN, 0};
  if (poll(&watch, 1, timeoutMilliseconds) <= 0) return false;
  if ((watch.revents & POLLIN) == 0) {
    gone_ = (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return false;
  }
  char bytes[256];
  const ssize_t count = read(fd_, bytes, sizeof bytes);
  if (count > 0) {
    pending_.append(bytes, static_cast<std::size_t>(count));
    return true;
  }
  // Readable but nothing to read, or a failed read: the terminal hung up.
  if (count == 0 || (errno != EAGAIN && errno != EINTR)) gone_ = true;
  return false;
}

std::string TerminalKeyboard::PollKey() {
  ReadAvailable(0);
  while (!pending_.empty()) {
    DecodedKey decoded = DecodeKey(pending_, gone_);
    if (decoded.consumed == 0) {
      // Inside a sequence: the terminal sends the rest at once or not at all.
      if (ReadAvailable(sequenceWaitMilliseconds)) continue;
      decoded = DecodeKey(pending_, true);
    }
    pending_.erase(0, decoded.consumed);
    if (!decoded.key.empty()) return decoded.key;
  }
  return {};
}

}  // namespace zelphoria
