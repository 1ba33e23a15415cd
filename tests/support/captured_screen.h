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

#include "terminal/console_screen.h"
#include "text/cp437.h"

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
  std::string RowText(int row) const {
    std::string text;
    int end = columns;
    while (end > 0 && cell(row, end).Blank()) --end;
    for (int column = 1; column <= end; ++column) {
      const char32_t character = cell(row, column).character;
      AppendUtf8(text, character == 0 ? U' ' : character);
    }
    return text;
  }

  // The first row holding `utf8`, or 0.
  int RowWith(std::string_view utf8) const {
    for (int row = 1; row <= rows; ++row) {
      if (RowText(row).find(utf8) != std::string::npos) return row;
    }
    return 0;
  }
  bool Contains(std::string_view utf8) const { return RowWith(utf8) != 0; }

  bool Empty() const {
    for (int row = 1; row <= rows; ++row) {
      if (!RowText(row).empty()) return false;
    }
    return true;
  }

  // Every row, numbered, for failure messages.
  std::string Text() const {
    std::string text;
    for (int row = 1; row <= rows; ++row) {
      text += (row < 10 ? " " : "") + std::to_string(row) + "|" + RowText(row) + "\n";
    }
    return text;
  }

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

inline std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  int number = 0;
  bool any = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      any = true;
    } else {
      numbers.push_back(any ? number : 0);
      number = 0;
      any = false;
    }
  }
  numbers.push_back(any ? number : 0);
  return numbers;
}

// An extended colour (38 or 48): 5;n or 2;r;g;b. Returns the colour and
// moves `at` past its parameters.
inline int ExtendedColor(const std::vector<int>& p, std::size_t& at) {
  if (at + 2 < p.size() && p[at + 1] == 5) {
    at += 2;
    return p[at];
  }
  if (at + 4 < p.size() && p[at + 1] == 2) {
    at += 4;
    return 256 + (p[at - 2] << 16) + (p[at - 1] << 8) + p[at];
  }
  return 256;
}

inline void ApplyOne(Pen& pen, const std::vector<int>& p, std::size_t& at) {
  const int n = p[at];
  if (n >= 30 && n <= 37) pen.foreground = n - 30;
  if (n >= 40 && n <= 47) pen.background = n - 40;
  if (n >= 90 && n <= 97) pen.foreground = n - 90 + 8;
  if (n >= 100 && n <= 107) pen.background = n - 100 + 8;
  switch (n) {
    case 0:
      pen = Pen{};
      break;
    case 1:
      pen.bold = true;
      break;
    case 2:
      pen.other |= attribute::dim;
      break;
    case 3:
      pen.other |= attribute::italic;
      break;
    case 4:
      pen.other |= attribute::underline;
      break;
    case 5:
    case 6:
      pen.blink = true;
      break;
    case 7:
      pen.other |= attribute::reverse;
      break;
    case 8:
      pen.other |= attribute::hidden;
      break;
    case 9:
      pen.other |= attribute::strike;
      break;
    case 22:
      pen.bold = false;
      pen.other &= ~attribute::dim;
      break;
    case 23:
      pen.other &= ~attribute::italic;
      break;
    case 24:
      pen.other &= ~attribute::underline;
      break;
    case 25:
      pen.blink = false;
      break;
    case 27:
      pen.other &= ~attribute::reverse;
      break;
    case 28:
      pen.other &= ~attribute::hidden;
      break;
    case 29:
      pen.other &= ~attribute::strike;
      break;
    case 38:
      pen.foreground = ExtendedColor(p, at);
      break;
    case 39:
      pen.foreground.reset();
      break;
    case 48:
      pen.background = ExtendedColor(p, at);
      break;
    case 49:
      pen.background.reset();
      break;
    default:
      break;
  }
}

inline void Apply(Pen& pen, const std::vector<int>& p) {
  for (std::size_t at = 0; at < p.size(); ++at) ApplyOne(pen, p, at);
}

}  // namespace capture_detail

// Reads what `capture-pane -e -p` printed. The attributes run on from one
// line into the next, as tmux prints only their changes.
inline CapturedScreen ParseCapture(std::string_view capture) {
  using namespace capture_detail;
  CapturedScreen screen;
  Pen pen;
  int row = 1;
  int column = 1;
  while (!capture.empty() && row <= CapturedScreen::rows) {
    if (capture[0] == '\n') {
      ++row;
      column = 1;
      capture.remove_prefix(1);
      continue;
    }
    if (capture[0] == '\x1b' && capture.size() > 1 && capture[1] == '[') {
      std::size_t end = 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7e)) ++end;
      if (end == capture.size()) break;
      if (capture[end] == 'm') Apply(pen, Parameters(capture.substr(2, end - 2)));
      capture.remove_prefix(end + 1);
      continue;
    }
    const Utf8Char next = DecodeUtf8(capture);
    const std::size_t length = next.length == 0 ? capture.size() : next.length;
    if (column <= CapturedScreen::columns) screen.cell(row, column) = pen.Paint(next.character);
    ++column;
    capture.remove_prefix(length);
  }
  return screen;
}

// Which row of the caller's screen shows each row of the console, and
// whether its colours must agree as well as its characters.
class RowPairing {
 public:
  // Row for row, colours included.
  static RowPairing Same() {
    RowPairing pairing;
    for (int row = 1; row <= CapturedScreen::rows; ++row) pairing.callerRow_[row] = row;
    return pairing;
  }
  // The console's text window of rows 1 to 24 scrolled up by one row: each
  // of its rows shows the caller's row below; the caller's first row is
  // gone from the console, its row 25 is not the console's row 25.
  static RowPairing ConsoleScrolledByOne() {
    RowPairing pairing;
    for (int row = 1; row < CapturedScreen::rows; ++row) pairing.callerRow_[row] = row + 1;
    return pairing;
  }

  RowPairing& CharactersOnly(int consoleRow) {
    charactersOnly_[static_cast<std::size_t>(consoleRow)] = true;
    return *this;
  }
  RowPairing& Pair(int consoleRow, int callerRow) {
    callerRow_[static_cast<std::size_t>(consoleRow)] = callerRow;
    return *this;
  }

  int CallerRow(int consoleRow) const { return callerRow_[static_cast<std::size_t>(consoleRow)]; }
  bool ColoursCompared(int consoleRow) const {
    return !charactersOnly_[static_cast<std::size_t>(consoleRow)];
  }

 private:
  std::array<int, CapturedScreen::rows + 1> callerRow_{};
  std::array<bool, CapturedScreen::rows + 1> charactersOnly_{};
};

inline std::string DescribeCell(const ScreenCell& cell) {
  std::string text = "'";
  AppendUtf8(text, cell.character == 0 ? U' ' : cell.character);
  text += "' fg " + std::to_string(cell.foreground) + " bg " + std::to_string(cell.background);
  if (cell.blink) text += " blink";
  if (cell.otherAttributes != 0) text += " attributes " + std::to_string(cell.otherAttributes);
  return text;
}

// The cells where the two screens differ, as a reader sees them: a blank
// shows only its background, so its foreground and blink do not count.
inline std::vector<std::string> ScreenDifferences(const CapturedScreen& console,
                                                  const CapturedScreen& caller,
                                                  const RowPairing& pairing) {
  std::vector<std::string> differences;
  for (int row = 1; row <= CapturedScreen::rows; ++row) {
    const int callerRow = pairing.CallerRow(row);
    if (callerRow == 0) continue;
    for (int column = 1; column <= CapturedScreen::columns; ++column) {
      const ScreenCell& a = console.cell(row, column);
      const ScreenCell& b = caller.cell(callerRow, column);
      bool same = a.Blank() == b.Blank() && (a.Blank() || a.character == b.character);
      if (pairing.ColoursCompared(row)) {
        same = same && a.background == b.background && a.otherAttributes == b.otherAttributes;
        if (!a.Blank()) same = same && a.foreground == b.foreground && a.blink == b.blink;
      }
      if (!same) {
        differences.push_back("console " + std::to_string(row) + ":" + std::to_string(column) +
                              " " + DescribeCell(a) + " / caller " + std::to_string(callerRow) +
                              ":" + std::to_string(column) + " " + DescribeCell(b));
      }
    }
  }
  return differences;
}

}  // namespace zelphoria::testing
