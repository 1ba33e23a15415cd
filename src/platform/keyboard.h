#pragma once
// The operator's keyboard: the terminal on standard input, in raw mode. The
// multi-byte sequences of the operator's terminal become the PC's keys.

#include <termios.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "terminal/host.h"

namespace zelphoria {

// One key decoded from the front of the bytes the terminal sent.
struct DecodedKey {
  Key key;                   // one byte, or byte 0 and a scan code; "" for none
  std::size_t consumed = 0;  // 0: the bytes end inside a sequence
};

// Decodes the first key of `pending`. Cursor and function keys become byte 0
// and the PC's scan code, 127 becomes backspace (8), the UTF-8 of a
// code-page-437 letter becomes its byte; sequences without a PC key are
// consumed and give no key. `final` says no more bytes are coming: an escape
// byte that does not start a complete sequence is then a lone Escape (27).
DecodedKey DecodeKey(std::string_view pending, bool final);

class TerminalKeyboard : public Keyboard {
 public:
  // How long an escape byte waits for the rest of its sequence.
  static constexpr int sequenceWaitMilliseconds = 50;

  // The terminal on `fd`, put in raw mode; null when `fd` is not a terminal.
  static std::unique_ptr<TerminalKeyboard> Open(int fd);
  // Restores the terminal's modes.
  ~TerminalKeyboard() override;
  TerminalKeyboard(const TerminalKeyboard&) = delete;
  TerminalKeyboard& operator=(const TerminalKeyboard&) = delete;

  Key PollKey() override;
  // -1 once the terminal has hung up.
  int descriptor() const override { return gone_ ? -1 : fd_; }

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
