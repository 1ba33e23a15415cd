#pragma once
// The operator's terminal as the door paints it: the console's frames
// written without ever waiting for the terminal.

#include <optional>
#include <string>

#include "base/unique_fd.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"
#include "terminal/newest_frame.h"

namespace zelphoria {

// Paints the screen onto a terminal of the console's size or larger, and a
// notice in its place onto a smaller one, until it has grown again.
// Paints without ever waiting for the terminal: what it cannot take now
// waits, with only the newest frame kept (NewestFrame), until it drains;
// the input waiter watches for that and calls WriteMore().
class TerminalConsoleView {
 public:
  // How long the end of the run waits for a stalled terminal to take the
  // last frame before it leaves without it.
  static constexpr double finishSeconds = 0.5;

  // Paints onto `fd` when it is a terminal; does nothing otherwise. The
  // terminal's size is its own to tell; `terminal` gives the rest. The
  // terminal is opened again to write without blocking, so the file status
  // flags it shares with the shell stay as they are; where that cannot be
  // done, they are set on `fd` and restored at the end.
  TerminalConsoleView(int fd, const TerminalCapabilities& terminal);
  // Leaves the last screen standing, attributes restored, the cursor below
  // it, waiting at most finishSeconds for the terminal.
  ~TerminalConsoleView();
  TerminalConsoleView(const TerminalConsoleView&) = delete;
  TerminalConsoleView& operator=(const TerminalConsoleView&) = delete;

  // Paints what changed since the last call.
  void Show(const ConsoleScreen& screen);
  // The terminal changed its size: the next Show paints the whole screen
  // again, for the new size.
  void Resized();
  // Writes what waits, as much as the terminal takes now.
  void WriteMore();
  // The descriptor that becomes writable when the terminal has room, while
  // bytes or a frame wait for it; -1 when nothing waits.
  int pendingDescriptor() const;

 private:
  void OpenWithoutBlocking();
  void MeasureTerminal();
  bool TooSmall() const;
  // The bytes from one frame to the next; on a terminal too small for the
  // screen, the notice once instead.
  std::string Paint(const ConsoleScreen* last, const ConsoleScreen& next);

  int fd_;
  bool terminal_;
  UniqueFd reopened_;
  int writeFd_ = -1;
  std::optional<int> sharedFlags_;  // set on fd_ itself, to restore at the end
  TerminalCapabilities capabilities_;
  bool noticeShown_ = false;
  NewestFrame frames_;
};

}  // namespace zelphoria
