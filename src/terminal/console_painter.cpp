#include "terminal/console_painter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cp437.h"
#include "terminal/cursor_to.h"

namespace zelphoria {

namespace {

struct Rgb {
  int red, green, blue;
};

constexpr std::array<Rgb, 16> cgaColors = {{{0x00, 0x00, 0x00},
                                            {0x00, 0x00, 0xAA},
                                            {0x00, 0xAA, 0x00},
                                            {0x00, 0xAA, 0xAA},
                                            {0xAA, 0x00, 0x00},
                                            {0xAA, 0x00, 0xAA},
                                            {0xAA, 0x55, 0x00},
                                            {0xAA, 0xAA, 0xAA},
                                            {0x55, 0x55, 0x55},
                                            {0x55, 0x55, 0xFF},
                                            {0x55, 0xFF, 0x55},
                                            {0x55, 0xFF, 0xFF},
                                            {0xFF, 0x55, 0x55},
                                            {0xFF, 0x55, 0xFF},
                                            {0xFF, 0xFF, 0x55},
                                            {0xFF, 0xFF, 0xFF}}};

// The PC numbers its colours blue-first, ANSI red-first.
constexpr std::array<int, 8> ansiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

std::string RgbParameters(int selector, int color) {
  const Rgb& rgb = cgaColors[static_cast<std::size_t>(color & 15)];
  return std::to_string(selector) + ";2;" + std::to_string(rgb.red) + ";" +
         std::to_string(rgb.green) + ";" + std::to_string(rgb.blue);
}

std::string StandardForeground(int color) {
  const int ansi = ansiIndex[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8) != 0 ? 90 + ansi : 30 + ansi);
}

std::string StandardBackground(int color) {
  return std::to_string(40 + ansiIndex[static_cast<std::size_t>(color & 7)]);
}

// -1: the terminal's own default colour, as a reset leaves it.
constexpr int defaultColor = -1;

// The attributes in force on the terminal.
struct Pen {
  int foreground = defaultColor;
  int background = defaultColor;
  bool blink = false;
};

std::string ForegroundCode(int color, ColorDepth depth) {
  return depth == ColorDepth::trueColor ? RgbParameters(38, color) : StandardForeground(color);
}

std::string BackgroundCode(int color, ColorDepth depth) {
  return depth == ColorDepth::trueColor ? RgbParameters(48, color) : StandardBackground(color);
}

// Byte 0 shows as a blank too.
bool IsBlank(const ConsoleCell& cell) { return cell.character == ' ' || cell.character == 0; }

// A blank shows nothing of its foreground or blink, only its background.
bool LooksAlike(const ConsoleCell& a, const ConsoleCell& b) {
  if (a == b) return true;
  return IsBlank(a) && IsBlank(b) && a.background == b.background;
}

// Whether a glyph printed with `pen` shows `cell`.
bool PenShows(const Pen& pen, const ConsoleCell& cell) {
  if (pen.background != cell.background) return false;
  return IsBlank(cell) || (pen.foreground == cell.foreground && pen.blink == cell.blink);
}

// ESC [ parameters final. Built by appending: GCC 12 at -O3 warns of a
// false overlap when text is put in front of a temporary string.
std::string ControlSequence(std::string_view parameters, char final) {
  std::string sequence = "\x1b[";
  sequence += parameters;
  sequence += final;
  return sequence;
}

// The absolute move, with the parameters a terminal takes as 1 left out.
std::string AbsoluteMove(int row, int column) {
  if (column != 1) return CursorTo(row, column);
  return row == 1 ? "\x1b[H" : ControlSequence(std::to_string(row), 'H');
}

// ESC[nA and the like; a count of 1 is the default.
std::string CountedMove(int count, char final) {
  return ControlSequence(count == 1 ? std::string() : std::to_string(count), final);
}

// Where the terminal's cursor is, as far as the bytes so far tell.
struct TerminalCursor {
  bool known = false;
  int row = 1;
  int column = 1;

  bool At(int r, int c) const { return known && row == r && column == c; }
  void After(int r, int c) {
    // A glyph in the last column leaves the cursor waiting at the edge.
    known = c < ConsoleScreen::columns;
    row = r;
    column = c + 1;
  }
};

constexpr int cellCount = ConsoleScreen::rows * ConsoleScreen::columns;

int CellIndex(int row, int column) { return (row - 1) * ConsoleScreen::columns + column - 1; }

// One paint from `last` to `next`, cell by cell along the rows. Changed
// blanks are erased where the terminal fills erased cells with the
// background; each move is the shortest the terminal understands.
class Painter {
 public:
  // `scroll`: the rows the window (rows 1 to 24) is scrolled up first, so
  // that `last` moved up by as many rows is what the cells are set against.
  Painter(const ConsoleScreen* last, const ConsoleScreen& next,
          const TerminalCapabilities& terminal, int scroll = 0)
      : last_(last), next_(next), terminal_(terminal), scroll_(scroll) {
    if (last == nullptr && CanEraseInDisplay()) clearedTo_ = CommonestBlankBackground();
    for (int i = cellCount - 1; i >= 0; --i) {
      const auto at = static_cast<std::size_t>(i);
      changed_[at] = !Shown(1 + i / ConsoleScreen::columns, 1 + i % ConsoleScreen::columns);
      changedFrom_[at] = changedFrom_[at + 1] + (changed_[at] ? 1 : 0);
    }
    FindBlankTail();
  }

  // The rows of the window with a change in them.
  int WindowRowsChanged() const {
    int rows = 0;
    for (int row = 1; row <= ConsoleScreen::windowRows; ++row) {
      const int start = CellIndex(row, 1);
      const int end = CellIndex(row + 1, 1);
      if (changedFrom_[static_cast<std::size_t>(start)] !=
          changedFrom_[static_cast<std::size_t>(end)]) {
        ++rows;
      }
    }
    return rows;
  }

  std::string Paint() {
    bytes_.reserve(4096);  // a whole screen's worth
    if (last_ == nullptr) {
      // Cleared in the background most blanks have, where that fills the
      // whole terminal and nothing beyond the console.
      pen_ = Pen{};
      if (clearedTo_) pen_->background = *clearedTo_;
      std::string reset = "0";
      if (clearedTo_) {
        reset += ";";
        reset += BackgroundCode(*clearedTo_, terminal_.depth);
      }
      bytes_ = ControlSequence(reset, 'm');
      bytes_ += "\x1b[H\x1b[2J";
      cursor_ = {true, 1, 1};
    } else {
      cursor_ = {true, last_->cursorRow(), last_->cursorColumn()};
    }
    if (scroll_ > 0) ScrollWindow();
    PaintCells();
    MoveTo(next_.cursorRow(), next_.cursorColumn());
    return std::move(bytes_);
  }

 private:
  // Whether the terminal shows the cell of `next` before anything is painted.
  bool Shown(int row, int column) const {
    if (last_ == nullptr) {
      const ConsoleCell& cell = next_.cell(row, column);
      return clearedTo_ && IsBlank(cell) && cell.background == *clearedTo_;
    }
    if (scroll_ == 0 || row > ConsoleScreen::windowRows) {
      return LooksAlike(last_->cell(row, column), next_.cell(row, column));
    }
    const int from = row + scroll_;
    // The rows scrolled in are blank in the terminal's default colours.
    return from <= ConsoleScreen::windowRows &&
           LooksAlike(last_->cell(from, column), next_.cell(row, column));
  }

  // The window scrolled up inside a scroll region, in the default colours
  // so that no colour reaches cells beyond the console. Terminals differ in
  // where setting a region leaves the cursor, so the next move is absolute.
  void ScrollWindow() {
    bytes_ += "\x1b[0m";
    std::string window = "1;";
    window += std::to_string(ConsoleScreen::windowRows);
    bytes_ += ControlSequence(window, 'r');
    bytes_ += CountedMove(scroll_, 'S');
    bytes_ += "\x1b[r";
    pen_ = Pen{};
    cursor_ = TerminalCursor{};
  }

  bool Changed(int row, int column) const {
    return changed_[static_cast<std::size_t>(CellIndex(row, column))];
  }

  bool CanEraseInLine() const {
    return terminal_.backgroundColorErase && terminal_.eraseInLine &&
           terminal_.columns == ConsoleScreen::columns;
  }

  bool CanEraseInDisplay() const {
    return terminal_.backgroundColorErase && terminal_.eraseInDisplay &&
           terminal_.columns == ConsoleScreen::columns && terminal_.rows == ConsoleScreen::rows;
  }

  int CommonestBlankBackground() const {
    std::array<int, 8> blanks{};
    for (int row = 1; row <= ConsoleScreen::rows; ++row) {
      for (int column = 1; column <= ConsoleScreen::columns; ++column) {
        const ConsoleCell& cell = next_.cell(row, column);
        if (IsBlank(cell)) ++blanks[static_cast<std::size_t>(cell.background & 7)];
      }
    }
    return static_cast<int>(std::max_element(blanks.begin(), blanks.end()) - blanks.begin());
  }

  // The cells from the bottom right back to the first that is not a blank
  // of the bottom right's background.
  void FindBlankTail() {
    const ConsoleCell& corner = next_.cell(ConsoleScreen::rows, ConsoleScreen::columns);
    tailStart_ = cellCount;
    if (!IsBlank(corner)) return;
    tailBackground_ = corner.background;
    while (tailStart_ > 0) {
      const int i = tailStart_ - 1;
      const ConsoleCell& cell =
          next_.cell(1 + i / ConsoleScreen::columns, 1 + i % ConsoleScreen::columns);
      if (!IsBlank(cell) || cell.background != tailBackground_) break;
      tailStart_ = i;
    }
  }

  void PaintCells() {
    for (int row = 1; row <= ConsoleScreen::rows; ++row) {
      int column = 1;
      while (column <= ConsoleScreen::columns) {
        if (!Changed(row, column)) {
          ++column;
        } else if (EraseToScreenEnd(row, column)) {
          return;
        } else if (const int after = EraseBlankRun(row, column)) {
          column = after;
        } else {
          PrintCell(row, column);
          ++column;
        }
      }
    }
  }

  // ESC[J for the blanks that end the screen, when enough of them changed.
  bool EraseToScreenEnd(int row, int column) {
    constexpr int fewestChanges = 3;
    const int index = CellIndex(row, column);
    if (!CanEraseInDisplay() || index < tailStart_ ||
        changedFrom_[static_cast<std::size_t>(index)] < fewestChanges) {
      return false;
    }
    MoveTo(row, column);
    UseBackground(tailBackground_);
    bytes_ += "\x1b[J";
    return true;
  }

  // ESC[K or ESC[nX over a run of changed blanks starting at `column`, when
  // that is shorter than printing them. Returns the column after the
  // erased run, or 0 when nothing was erased.
  int EraseBlankRun(int row, int column) {
    const ConsoleCell& first = next_.cell(row, column);
    if (!terminal_.backgroundColorErase || !IsBlank(first)) return 0;
    int end = column;  // the last blank of the run, of the same background
    while (end < ConsoleScreen::columns && IsBlank(next_.cell(row, end + 1)) &&
           next_.cell(row, end + 1).background == first.background) {
      ++end;
    }
    int lastChanged = column;
    for (int c = column; c <= end; ++c) {
      if (Changed(row, c)) lastChanged = c;
    }
    const int count = lastChanged - column + 1;
    const bool reachesEdge = lastChanged == ConsoleScreen::columns;
    if (end == ConsoleScreen::columns && CanEraseInLine() && (count >= 3 || reachesEdge)) {
      MoveTo(row, column);
      UseBackground(first.background);
      bytes_ += "\x1b[K";
      return ConsoleScreen::columns + 1;
    }
    if (!terminal_.eraseCharacters) return 0;
    const std::string erase = ControlSequence(std::to_string(count), 'X');
    int nextChanged = 0;
    for (int c = lastChanged + 1; c <= ConsoleScreen::columns && nextChanged == 0; ++c) {
      if (Changed(row, c)) nextChanged = c;
    }
    // Where each way leaves the cursor, and what reaching the next change costs from there.
    const TerminalCursor afterErase{true, row, column};
    TerminalCursor afterPrint;
    afterPrint.After(row, lastChanged);
    std::size_t eraseCost = erase.size();
    std::size_t printCost = static_cast<std::size_t>(count);
    if (nextChanged != 0) {
      eraseCost += Move(afterErase, row, nextChanged).size();
      printCost += Move(afterPrint, row, nextChanged).size();
    } else if (reachesEdge) {
      printCost += 2;  // the cursor is lost at the edge; the next move is longer
    }
    if (eraseCost >= printCost) return 0;
    MoveTo(row, column);
    UseBackground(first.background);
    bytes_ += erase;
    return lastChanged + 1;
  }

  void PrintCell(int row, int column) {
    const ConsoleCell& cell = next_.cell(row, column);
    MoveTo(row, column);
    if (IsBlank(cell)) {
      UseBackground(cell.background, row, column);
    } else {
      UsePen(Pen{cell.foreground, cell.background, cell.blink});
    }
    AppendUtf8(bytes_, Cp437ToUnicode(cell.character));
    cursor_.After(row, column);
  }

  // Sets the attributes to `want`, changing only what differs unless blink
  // must go off, which takes a reset.
  void UsePen(const Pen& want) {
    if (pen_ && pen_->foreground == want.foreground && pen_->background == want.background &&
        pen_->blink == want.blink) {
      return;
    }
    Pen pen = pen_.value_or(Pen{});
    std::string codes;
    const auto add = [&codes](const std::string& code) {
      if (!codes.empty()) codes += ";";
      codes += code;
    };
    if (!pen_ || (pen.blink && !want.blink)) {
      add("0");
      pen = Pen{};
    }
    if (pen.foreground != want.foreground && want.foreground != defaultColor) {
      add(ForegroundCode(want.foreground, terminal_.depth));
    }
    if (pen.background != want.background) add(BackgroundCode(want.background, terminal_.depth));
    if (want.blink && !pen.blink) add("5");
    bytes_ += ControlSequence(codes, 'm');
    pen_ = want;
  }

  // Any pen of this background shows a blank. When one has to be set, it
  // takes the look of the next glyph of the row, if that has the same
  // background, so printing it needs no change.
  void UseBackground(int background, int row = 0, int column = 0) {
    if (pen_ && pen_->background == background) return;
    Pen want{defaultColor, background, false};
    if (pen_) want = Pen{pen_->foreground, background, pen_->blink};
    for (int c = column + 1; row != 0 && c <= ConsoleScreen::columns; ++c) {
      const ConsoleCell& cell = next_.cell(row, c);
      if (IsBlank(cell)) continue;
      if (cell.background == background) want = Pen{cell.foreground, background, cell.blink};
      break;
    }
    UsePen(want);
  }

  void MoveTo(int row, int column) {
    bytes_ += Move(cursor_, row, column);
    cursor_ = {true, row, column};
  }

  // The shortest bytes that take the cursor from `from` to `row`, `column`.
  std::string Move(const TerminalCursor& from, int row, int column) const {
    if (from.At(row, column)) return "";
    std::string best = AbsoluteMove(row, column);
    if (!from.known) return best;
    const auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    for (const std::string& vertical : VerticalMoves(from.row, row)) {
      if (vertical.size() >= best.size()) continue;
      consider(vertical + HorizontalMove(row, from.column, column, best.size() - vertical.size()));
    }
    // Back to the first column and down by line feeds: whether the
    // terminal adds a CR to each line feed or not, the cursor stays in the
    // first column. Never from the last row, where a line feed scrolls.
    const int down = row - from.row;
    if (terminal_.rows >= ConsoleScreen::rows && down > 0 &&
        static_cast<std::size_t>(down) + 1 < best.size()) {
      std::string feeds = "\r";
      feeds.append(static_cast<std::size_t>(down), '\n');
      consider(feeds + HorizontalMove(row, 1, column, best.size() - feeds.size()));
    }
    return best;
  }

  // The ways to reach `row` keeping the column; empty for the same row.
  std::vector<std::string> VerticalMoves(int fromRow, int row) const {
    if (fromRow == row) return {""};
    std::vector<std::string> moves = {fromRow > row ? CountedMove(fromRow - row, 'A')
                                                    : CountedMove(row - fromRow, 'B')};
    if (terminal_.rowAddress) moves.push_back(ControlSequence(std::to_string(row), 'd'));
    return moves;
  }

  // The shortest way along `row` from `fromColumn` to `column`, preferring
  // anything shorter than `within` bytes.
  std::string HorizontalMove(int row, int fromColumn, int column, std::size_t within) const {
    if (fromColumn == column) return "";
    std::string best;
    bool found = false;
    const auto consider = [&](std::string candidate) {
      if (!found || candidate.size() < best.size()) {
        best = std::move(candidate);
        found = true;
      }
    };
    if (column > fromColumn) {
      consider(CountedMove(column - fromColumn, 'C'));
      if (const auto glyphs = Reprint(row, fromColumn, column, std::min(within, best.size()))) {
        consider(*glyphs);
      }
    } else {
      constexpr int longestBackspaces = 3;
      consider(column == 1 ? std::string("\r") : CountedMove(fromColumn - column, 'D'));
      if (fromColumn - column <= longestBackspaces) {
        consider(std::string(static_cast<std::size_t>(fromColumn - column), '\b'));
      }
      if (column > 1) {
        // Appended, not prepended: GCC 12 warns of a false overlap in the other order.
        std::string fromStart = "\r";
        fromStart += CountedMove(column - 1, 'C');
        consider(std::move(fromStart));
      }
    }
    if (terminal_.columnAddress) consider(ControlSequence(std::to_string(column), 'G'));
    return best;
  }

  // The glyphs from `fromColumn` up to `column` printed again, when the pen
  // shows them all and they come to fewer than `within` bytes.
  std::optional<std::string> Reprint(int row, int fromColumn, int column,
                                     std::size_t within) const {
    if (!pen_) return std::nullopt;
    std::string glyphs;
    for (int c = fromColumn; c < column; ++c) {
      const ConsoleCell& cell = next_.cell(row, c);
      if (!PenShows(*pen_, cell)) return std::nullopt;
      AppendUtf8(glyphs, Cp437ToUnicode(cell.character));
      if (glyphs.size() >= within) return std::nullopt;
    }
    return glyphs;
  }

  const ConsoleScreen* last_;
  const ConsoleScreen& next_;
  const TerminalCapabilities& terminal_;
  int scroll_;
  std::string bytes_;
  TerminalCursor cursor_;
  std::optional<Pen> pen_;  // unknown until the first change of attributes
  std::array<bool, cellCount> changed_{};
  std::array<int, cellCount + 1> changedFrom_{};  // changed cells from each on
  int tailStart_ = cellCount;                     // where the screen's closing run of blanks begins
  int tailBackground_ = 0;
  std::optional<int> clearedTo_;  // the background a full paint clears to, when not the default
};

// A row's look, the same for rows that look alike cell by cell.
std::uint64_t RowLook(const ConsoleScreen& screen, int row) {
  std::uint64_t look = 14695981039346656037u;  // FNV-1a
  for (int column = 1; column <= ConsoleScreen::columns; ++column) {
    const ConsoleCell& cell = screen.cell(row, column);
    const std::uint64_t value = IsBlank(cell)
                                    ? static_cast<std::uint64_t>(cell.background)
                                    : (static_cast<std::uint64_t>(cell.character) << 16) |
                                          (static_cast<std::uint64_t>(cell.foreground) << 8) |
                                          (static_cast<std::uint64_t>(cell.background) << 1) |
                                          (cell.blink ? 1u : 0u) | (1u << 24);
    look = (look ^ value) * 1099511628211u;
  }
  return look;
}

// How far the window's rows of `last` moved up to give those of `next`:
// the shift under which the most rows look alike, when that is more than
// without a shift; 0 otherwise.
int WindowScroll(const ConsoleScreen& last, const ConsoleScreen& next) {
  std::array<std::uint64_t, ConsoleScreen::windowRows + 1> before{};
  std::array<std::uint64_t, ConsoleScreen::windowRows + 1> after{};
  for (int row = 1; row <= ConsoleScreen::windowRows; ++row) {
    before[static_cast<std::size_t>(row)] = RowLook(last, row);
    after[static_cast<std::size_t>(row)] = RowLook(next, row);
  }
  const auto alike = [&](int shift) {
    int rows = 0;
    for (int row = 1; row + shift <= ConsoleScreen::windowRows; ++row) {
      if (after[static_cast<std::size_t>(row)] == before[static_cast<std::size_t>(row + shift)]) {
        ++rows;
      }
    }
    return rows;
  };
  int best = 0;
  int bestRows = alike(0);
  for (int shift = 1; shift < ConsoleScreen::windowRows; ++shift) {
    const int rows = alike(shift);
    if (rows > bestRows) {
      best = shift;
      bestRows = rows;
    }
  }
  return best;
}

// The last row that shows anything but blanks on black; 0 for none.
int LastShownRow(const ConsoleScreen& screen) {
  for (int row = ConsoleScreen::rows; row >= 1; --row) {
    for (int column = 1; column <= ConsoleScreen::columns; ++column) {
      const ConsoleCell& cell = screen.cell(row, column);
      if (!IsBlank(cell) || cell.background != 0) return row;
    }
  }
  return 0;
}

}  // namespace

std::string PaintConsole(const ConsoleScreen* last, const ConsoleScreen& next,
                         const TerminalCapabilities& terminal) {
  Painter painter(last, next, terminal);
  // A shift of the window's rows keeps at most all but one of them alike.
  const bool mayScroll = painter.WindowRowsChanged() > 1;
  std::string bytes = painter.Paint();
  if (last == nullptr) return bytes;
  const auto keepShorter = [&bytes](std::string other) {
    if (other.size() < bytes.size()) bytes = std::move(other);
  };
  // Setting a scroll region, scrolling and setting it back take 18 bytes.
  constexpr std::size_t scrollCost = 18;
  if (terminal.scrollRegion && mayScroll && bytes.size() > scrollCost) {
    // The window scrolls as text runs off its last row: scrolling the
    // terminal too may leave much less to paint.
    if (const int scroll = WindowScroll(*last, next); scroll > 0) {
      keepShorter(Painter(last, next, terminal, scroll).Paint());
    }
  }
  // A new screen may cost less cleared and painted whole, and a paint that
  // small never does.
  constexpr std::size_t smallestWorthClearing = 256;
  if (bytes.size() > smallestWorthClearing) keepShorter(Painter(nullptr, next, terminal).Paint());
  return bytes;
}

std::string FinishConsole(const ConsoleScreen& last) {
  const int below = LastShownRow(last) + 1;
  // A screen that fills its last row can only make room by scrolling.
  std::string bytes = "\x1b[0m";
  if (below > ConsoleScreen::rows) {
    bytes += CursorTo(ConsoleScreen::rows, 1);
    bytes += "\r\n";
  } else {
    bytes += AbsoluteMove(below, 1);
  }
  return bytes;
}

std::string PaintSmallTerminalNotice(int rows, int columns) {
  std::string notice = "\x1b[0m\x1b[H\x1b[2JZelphoria needs ";
  notice += std::to_string(ConsoleScreen::columns);
  notice += "x";
  notice += std::to_string(ConsoleScreen::rows);
  notice += "; this terminal is ";
  notice += std::to_string(columns);
  notice += "x";
  notice += std::to_string(rows);
  return notice;
}

}  // namespace zelphoria
