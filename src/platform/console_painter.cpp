/*
 * Turns the difference between two console screens into escape sequences and glyphs, and writes
 * them to the operator's terminal. PaintConsole goes through the cells row by row, passes over
 * those the last frame already shows, and follows the cursor and the attributes in force, so that
 * it sends moves and colours only where they are needed. TerminalConsoleView keeps the last frame
 * written whole, and the next Show is compared with that one.
 */
#include "platform/console_painter.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"

namespace zelphoria {

namespace {

struct Rgb {
  int red, green, blue;
};

// Indexed by the PC's colour number; 8 to 15 are the bright ones. Colour 6 has half the green of a
// dark yellow, which makes it brown.
constexpr std::array<Rgb, 16> kCgaColors = {{{0x00, 0x00, 0x00},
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
constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

// Selector 38 sets the foreground and 48 the background: 38 with colour 4 gives 38;2;170;0;0. The
// mask keeps the index inside the table.
std::string RgbParameters(int selector, int color) {
  const Rgb& rgb = kCgaColors[static_cast<std::size_t>(color & 15)];
  return std::to_string(selector) + ";2;" + std::to_string(rgb.red) + ";" +
         std::to_string(rgb.green) + ";" + std::to_string(rgb.blue);
}

// Bit 8 is the bright one. Colour 12 is 8 plus 4, and 4 maps to ANSI 1, so it gives 91; colour 4
// gives 31.
std::string StandardForeground(int color) {
  const int ansi = kAnsiIndex[static_cast<std::size_t>(color & 7)];
  return std::to_string((color & 8) != 0 ? 90 + ansi : 30 + ansi);
}

// Drops the bright bit, so colours 4 and 12 both give 41.
std::string StandardBackground(int color) {
  return std::to_string(40 + kAnsiIndex[static_cast<std::size_t>(color & 7)]);
}

// Sets every attribute of the cell at once, from a reset.
std::string SelectGraphics(const ConsoleCell& cell, ColorDepth depth) {
  const bool exact = depth == ColorDepth::trueColor;
  std::string sequence = "\x1b[0;";
  sequence += exact ? RgbParameters(38, cell.foreground) : StandardForeground(cell.foreground);
  sequence += ";";
  sequence += exact ? RgbParameters(48, cell.background) : StandardBackground(cell.background);
  if (cell.blink) sequence += ";5";
  sequence += "m";
  return sequence;
}

std::string MoveTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Leaves the character out: only a difference in attributes calls for a new colour sequence.
bool SameLook(const ConsoleCell& a, const ConsoleCell& b) {
  return a.foreground == b.foreground && a.background == b.background && a.blink == b.blink;
}

// Where the terminal's cursor is, as far as the bytes so far tell.
struct TerminalCursor {
  // While this is false At() fails for every cell, which forces an absolute move before the next
  // glyph.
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

// The unchanged cells from the cursor up to `column` of its row, when
// printing them again is shorter than moving over them: they must all look
// like the pen, so no attribute changes on the way.
std::optional<std::string> GapReprint(const ConsoleScreen& next, const TerminalCursor& cursor,
                                      int row, int column, const std::optional<ConsoleCell>& pen) {
  if (!cursor.known || cursor.row != row || cursor.column >= column || !pen) return std::nullopt;
  // The limit is in bytes, not cells. A move to row 5, column 12 takes 7 bytes, so at most 6 bytes
  // of glyphs are worth printing, and a glyph outside ASCII takes two or more.
  const std::size_t moveLength = MoveTo(row, column).size();
  std::string glyphs;
  for (int c = cursor.column; c < column; ++c) {
    const ConsoleCell& cell = next.cell(row, c);
    if (!SameLook(*pen, cell)) return std::nullopt;
    AppendUtf8(glyphs, Cp437ToUnicode(cell.character));
    if (glyphs.size() >= moveLength) return std::nullopt;
  }
  return glyphs;
}

}  // namespace

std::string PaintConsole(const ConsoleScreen* last, const ConsoleScreen& next, ColorDepth depth) {
  std::string bytes;
  TerminalCursor cursor;
  if (last == nullptr) {
    // The attributes are reset first, so that the clearing does not fill the screen with a colour
    // left over.
    bytes += "\x1b[0m\x1b[H\x1b[2J";
    cursor = {true, 1, 1};
  } else {
    // Holds because each paint ends by moving the cursor to where its frame has it.
    cursor = {true, last->cursorRow(), last->cursorColumn()};
  }
  std::optional<ConsoleCell> pen;  // the attributes in force, once set
  for (int row = 1; row <= ConsoleScreen::rows; ++row) {
    for (int column = 1; column <= ConsoleScreen::columns; ++column) {
      const ConsoleCell& cell = next.cell(row, column);
      if (last != nullptr && last->cell(row, column) == cell) continue;
      if (!cursor.At(row, column)) {
        // Must come before the pen changes below, as the reprinted cells look like the old pen.
        const auto gap = GapReprint(next, cursor, row, column, pen);
        bytes += gap ? *gap : MoveTo(row, column);
      }
      // The pen starts out empty, so the first changed cell sets its attributes whatever the
      // terminal had in force.
      if (!pen || !SameLook(*pen, cell)) {
        bytes += SelectGraphics(cell, depth);
        pen = cell;
      }
      AppendUtf8(bytes, Cp437ToUnicode(cell.character));
      cursor.After(row, column);
    }
  }
  // Also moves after a glyph in the last column, where the cursor's place is not known. When
  // nothing changed at all, the result is empty.
  if (!cursor.At(next.cursorRow(), next.cursorColumn())) {
    bytes += MoveTo(next.cursorRow(), next.cursorColumn());
  }
  return bytes;
}

std::string FinishConsole() { return "\x1b[0m" + MoveTo(ConsoleScreen::rows, 1) + "\r\n"; }

ColorDepth TerminalColorDepth() {
  const char* announced = std::getenv("COLORTERM");
  const std::string value = announced != nullptr ? announced : "";
  return value == "truecolor" || value == "24bit" ? ColorDepth::trueColor : ColorDepth::standard;
}

TerminalConsoleView::TerminalConsoleView(int fd, ColorDepth depth)
    : fd_(fd), terminal_(isatty(fd) != 0), depth_(depth) {}

TerminalConsoleView::~TerminalConsoleView() {
  // Before the first whole paint there is no last frame, and nothing is written.
  if (terminal_ && last_) WriteAll(FinishConsole());
}

void TerminalConsoleView::Show(const ConsoleScreen& screen) {
  if (!terminal_) return;
  const std::string bytes = PaintConsole(last_ ? &*last_ : nullptr, screen, depth_);
  if (bytes.empty()) return;
  // Part of the bytes may have arrived, so last_ no longer tells what the terminal shows. Clearing
  // terminal_ also keeps the destructor from writing.
  if (!WriteAll(bytes)) {
    terminal_ = false;  // the operator's terminal has gone: stop painting
    return;
  }
  last_ = screen;
}

// Goes on until every byte is taken, as one write may take only some. An interrupted write is
// tried again.
bool TerminalConsoleView::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd watch{fd_, POLLOUT, 0};
      // Waits without a time limit until a full non-blocking descriptor has room; an error shows
      // up in the next write.
      poll(&watch, 1, -1);
    } else if (count == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace zelphoria
