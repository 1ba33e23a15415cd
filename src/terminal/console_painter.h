#pragma once
// Paints the console model onto the operator's terminal: every byte as its
// code-page-437 glyph, the 16 text-mode colours and blink, and only the
// cells that changed since the last paint. The screen stays in the
// terminal's normal buffer, so it remains visible after the run. Pure: the
// bytes are made here and written by the platform's console view.

#include <string>

#include "terminal/console_screen.h"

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

}  // namespace zelphoria
