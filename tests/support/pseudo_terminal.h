#pragma once
// A pseudo-terminal for tests of the real host: the test holds the master
// (the caller's or the operator's side), the code under test opens the
// slave by its path.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zelphoria::testing {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal";
      return;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) ADD_FAILURE() << "ptsname_r failed";
    slavePath_ = name;
  }
  ~PseudoTerminal() { CloseMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // The other end goes away: the line hangs up.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t count = write(master_, bytes.data(), bytes.size());
      if (count <= 0) {
        ADD_FAILURE() << "write to the master failed";
        return;
      }
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
  }

  // Whatever arrives within `seconds`, up to `size` bytes.
  std::string Receive(std::size_t size, double seconds = 2.0) const {
    std::string bytes;
    const double deadline = MonotonicNow() + seconds;
    while (bytes.size() < size) {
      const double left = deadline - MonotonicNow();
      if (left <= 0) break;
      pollfd watch{master_, POLLIN, 0};
      if (poll(&watch, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
      char buffer[4096];
      const ssize_t count = read(master_, buffer, std::min(sizeof buffer, size - bytes.size()));
      if (count <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Output to the slave held back, as by a terminal paused with ^S or a quiet
// ssh link: what is written to the slave waits until it is released.
class HeldOutput {
 public:
  explicit HeldOutput(const PseudoTerminal& terminal)
      : fd_(open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd_ < 0 || tcflow(fd_, TCOOFF) != 0) ADD_FAILURE() << "cannot hold the output back";
  }
  ~HeldOutput() { Release(); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  void Release() {
    if (fd_ < 0) return;
    tcflow(fd_, TCOON);
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace zelphoria::testing
