#pragma once
// A terminal's screen as `tmux capture-pane -e -p -N` prints it, read back
// into a grid of cells with the colours a PC shows: the ANSI colours in the
// PC's numbering, bold turning a dark foreground bright (as the caller's
// ANSI terminal shows "ESC[1;30m" as dark grey), the terminal's defaults as
// light grey on black.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "terminal/console_screen.h"

namespace zelphoria::testing {

struct ScreenCell {
  char32_t character = U' ';
  int foreground = lightGrey;  // 0 to 15 as on the PC; 16 and more: a colour the PC lacks
  int background = black;
  bool blink = false;
  // Underline, reverse, dim, italics, concealed, crossed out: none of the
  // door's screens uses them, so any of them is a difference.
  int otherAttributes = 0;

  bool Blank() const { return character == U' ' || character == 0; }
};

class CapturedScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;

  // Rows and columns count from 1.
  const ScreenCell& cell(int row, int column) const {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }
  ScreenCell& cell(int row, int column) {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

  // The row's characters as UTF-8, trailing blanks dropped.
  std::string RowText(int row) const;

  // The first row holding `utf8`, or 0.
  int RowWith(std::string_view utf8) const;
  bool Contains(std::string_view utf8) const { return RowWith(utf8) != 0; }

  bool Empty() const;

  // Every row, numbered, for failure messages.
  std::string Text() const;

 private:
  std::array<std::array<ScreenCell, columns>, rows> cells_{};
};

namespace capture_detail {

// The PC numbers its colours blue-first, ANSI red-first; the map is its own
// inverse.
constexpr std::array<int, 8> ansiToPc = {black, red, green, brown, blue, magenta, cyan, lightGrey};

namespace attribute {
enum : int { dim = 1, italic = 2, underline = 4, reverse = 8, hidden = 16, strike = 32 };
}  // namespace attribute

// What the terminal holds: colours in ANSI terms, as the sequences set them.
struct Pen {
  std::optional<int> foreground;  // 0-7, 8-15 bright, 16-255 the 256-colour palette
  std::optional<int> background;
  bool bold = false;
  bool blink = false;
  int other = 0;

  ScreenCell Paint(char32_t character) const {
    ScreenCell cell;
    cell.character = character;
    cell.foreground = PcColor(foreground, lightGrey);
    if (bold && cell.foreground < 8) cell.foreground += 8;
    cell.background = PcColor(background, black);
    if ((other & attribute::reverse) != 0) std::swap(cell.foreground, cell.background);
    cell.blink = blink;
    cell.otherAttributes = other & ~attribute::reverse;
    return cell;
  }

  static int PcColor(std::optional<int> ansi, int fallback) {
    if (!ansi) return fallback;
    if (*ansi < 8) return ansiToPc[static_cast<std::size_t>(*ansi)];
    if (*ansi < 16) return 8 + ansiToPc[static_cast<std::size_t>(*ansi - 8)];
    return *ansi;
  }
};

std::vector<int> Parameters(std::string_view text);

// An extended colour (38 or 48): 5;n or 2;r;g;b. Returns the colour and
// moves `at` past its parameters.
int ExtendedColor(const std::vector<int>& p, std::size_t& at);

void ApplyOne(Pen& pen, const std::vector<int>& p, std::size_t& at);

void Apply(Pen& pen, const std::vector<int>& p);

}  // namespace capture_detail

// Reads what `capture-pane -e -p` printed. The attributes run on from one
// line into the next, as tmux prints only their changes.
CapturedScreen ParseCapture(std::string_view capture);

// Which row of the caller's screen shows each row of the console, and
// whether its colours must agree as well as its characters.
class RowPairing {
 public:
  // Row for row, colours included.
  static RowPairing Same();
  // The console's text window of rows 1 to 24 scrolled up by one row: each
  // of its rows shows the caller's row below; the caller's first row is
  // gone from the console, its row 25 is not the console's row 25.
  static RowPairing ConsoleScrolledByOne();

  RowPairing& CharactersOnly(int consoleRow);
  RowPairing& Pair(int consoleRow, int callerRow);

  int CallerRow(int consoleRow) const { return callerRow_[static_cast<std::size_t>(consoleRow)]; }
  bool ColoursCompared(int consoleRow) const;

 private:
  std::array<int, CapturedScreen::rows + 1> callerRow_{};
  std::array<bool, CapturedScreen::rows + 1> charactersOnly_{};
};

std::string DescribeCell(const ScreenCell& cell);

// The cells where the two screens differ, as a reader sees them: a blank
// shows only its background, so its foreground and blink do not count.
std::vector<std::string> ScreenDifferences(const CapturedScreen& console,
                                           const CapturedScreen& caller, const RowPairing& pairing);

}  // namespace zelphoria::testing
