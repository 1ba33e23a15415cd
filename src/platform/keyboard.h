#pragma once
// The operator's keyboard: the terminal on standard input, in raw mode,
// its bytes decoded into the PC's keys.

#include <termios.h>

#include "base/keys.h"

#include <memory>
#include <string>

namespace zelphoria {

class TerminalKeyboard {
 public:
  // How long an escape byte waits for the rest of its sequence.
  static constexpr int sequenceWaitMilliseconds = 50;

  // The terminal on `fd`, put in raw mode; null when `fd` is not a terminal.
  static std::unique_ptr<TerminalKeyboard> Open(int fd);
  // Restores the terminal's modes.
  ~TerminalKeyboard();
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  // Never waits: "" for no key, one byte, or byte 0 and a scan code.
  Key PollKey();
  // The descriptor to wait on; -1 once the terminal has hung up.
  int descriptor() const { return gone_ ? -1 : fd_; }

 private:
  TerminalKeyboard(int fd, const termios& saved);
  // Reads what the terminal has sent within `timeoutMilliseconds`; false when
  // nothing came.
  bool ReadAvailable(int timeoutMilliseconds);

  int fd_;
  termios saved_;
  std::string pending_;
  bool gone_ = false;
};

}  // namespace zelphoria
