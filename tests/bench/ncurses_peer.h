#pragma once
// ncurses, the usual optimiser of terminal output, painting the door's
// console frames, so the painter's bytes can be set against its bytes on
// the same changes.

#include <cstddef>
#include <cstdio>
#include <string>

#include "terminal/console_screen.h"

namespace zelphoria::bench {

// One ncurses screen of 80 x 25 for a terminal type, writing into a file of
// its own. Each Paint is one refresh; it returns the bytes that refresh
// wrote.
class NcursesPeer {
 public:
  explicit NcursesPeer(const std::string& terminalType);
  ~NcursesPeer();
  NcursesPeer(const NcursesPeer&) = delete;
  NcursesPeer& operator=(const NcursesPeer&) = delete;

  bool ready() const { return screen_ != nullptr; }
  std::size_t Paint(const ConsoleScreen& frame);

 private:
  std::size_t Written();

  void* screen_ = nullptr;  // SCREEN, kept out of this header with the curses macros
  std::FILE* output_ = nullptr;
  std::FILE* input_ = nullptr;
  std::size_t written_ = 0;
};

}  // namespace zelphoria::bench
