#pragma once
// Paints the console model onto the operator's terminal: every byte as its
// code-page-437 glyph, the 16 text-mode colours and blink, and only the
// cells that changed since the last paint. The screen stays in the
// terminal's normal buffer, so it remains visible after the run.

#include <optional>
#include <string>
#include <string_view>

#include "terminal/console_screen.h"
#include "terminal/host.h"
#include "terminal/newest_frame.h"
#include "text/unique_fd.h"

namespace zelphoria {

enum class ColorDepth {
  standard,   // SGR 30-37, 90-97 and 40-47: the terminal's own palette
  trueColor,  // SGR 38;2 and 48;2: the exact CGA colours
};

// What the painter may use of the operator's terminal beyond what every
// ANSI terminal does (absolute and relative cursor moves, colours, CR, LF
// and BS), and how large it is. The defaults ask for nothing more, so an
// unknown terminal is painted with blanks and cursor moves only.
struct TerminalCapabilities {
  ColorDepth depth = ColorDepth::standard;
  bool backgroundColorErase = false;  // erasing fills with the current background
  bool eraseInLine = false;           // ESC[K
  bool eraseCharacters = false;       // ESC[nX
  bool eraseInDisplay = false;        // ESC[J
  bool columnAddress = false;         // ESC[nG
  bool rowAddress = false;            // ESC[nd
  bool scrollRegion = false;          // ESC[top;bottomr, and ESC[nS scrolling inside it
  // The terminal's size; 0 when it is not known. Erasing to the end of a
  // line or of the screen is only used where that end is the console's.
  int rows = 0;
  int columns = 0;
};

// The bytes that change a terminal showing `last` into one showing `next`,
// the cursor left where the model's cursor is. Without a last frame the
// terminal is cleared and every cell painted. Before the bytes the
// terminal's cursor stands where `last` left it; its attributes may be any.
std::string PaintConsole(const ConsoleScreen* last, const ConsoleScreen& next,
                         const TerminalCapabilities& terminal);

// The bytes that end painting: attributes reset, the cursor at the start of
// the first row below everything `last` shows, so that what the shell
// writes next takes only rows the screen leaves blank.
std::string FinishConsole(const ConsoleScreen& last);

// What a terminal smaller than the console shows instead of the screen:
// cleared, and one line saying so.
std::string PaintSmallTerminalNotice(int rows, int columns);

// Paints the screen onto a terminal of the console's size or larger, and a
// notice in its place onto a smaller one, until it has grown again.
// Paints without ever waiting for the terminal: what it cannot take now
// waits, with only the newest frame kept (NewestFrame), until it drains;
// the input waiter watches for that and calls WriteMore().
class TerminalConsoleView : public ConsoleView {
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
  ~TerminalConsoleView() override;
  TerminalConsoleView(const TerminalConsoleView&) = delete;
  TerminalConsoleView& operator=(const TerminalConsoleView&) = delete;

  void Show(const ConsoleScreen& screen) override;
  void Resized() override;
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
