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
  PseudoTerminal();
  ~PseudoTerminal() { CloseMaster(); }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  // The other end goes away: the line hangs up.
  void CloseMaster();

  void Send(std::string_view bytes) const;

  // Whatever arrives within `seconds`, up to `size` bytes.
  std::string Receive(std::size_t size, double seconds = 2.0) const;

 private:
  int master_ = -1;
  std::string slavePath_;
};

// Output to the slave held back, as by a terminal paused with ^S or a quiet
// ssh link: what is written to the slave waits until it is released.
class HeldOutput {
 public:
  explicit HeldOutput(const PseudoTerminal& terminal);
  ~HeldOutput() { Release(); }
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  void Release();

 private:
  int fd_;
};

}  // namespace zelphoria::testing
