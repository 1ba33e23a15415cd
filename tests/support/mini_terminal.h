/*
 * Replays a byte stream into a grid of cells. Feed hands escape sequences to Control and Apply,
 * other control bytes to ControlByte, and everything else through DecodeUtf8 to Print, which
 * stamps the pen's colours into the cell under the cursor. Cursor, pen, scroll region and pending
 * wrap persist between calls, so output can be fed in pieces as long as no piece splits a sequence
 * or a character. Control bytes, commands and attributes outside the model become test failures.
 * The functions at the end build inputs: capabilities with just a colour depth, and a patterned
 * screen.
 */
#pragma once
// A terminal model for the painter's tests: the bytes the painter writes,
// replayed into cells, so a test sees what a terminal would show.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "captured_screen.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"
#include "text/cp437.h"

namespace zelphoria::testing {

// Enough of a terminal to replay the painter's bytes: absolute and relative
// cursor moves, CR, LF and BS, erasing (in the current background or the
// default one), colours at both depths, UTF-8, and the wait at the right
// edge. It may be larger than the console.
class MiniTerminal {
 public:
  struct Shape {
    int rows = 30;
    int columns = 100;
    // When set, erased and scrolled-in cells take the pen's current background; otherwise they get
    // the default one.
    bool backgroundColorErase = false;
    bool newlineAddsReturn = false;  // the tty's ONLCR
  };

  // Also serves as the pen, whose character is unused. Colours are PC numbers, not ANSI ones.
  struct Cell {
    char32_t character = U' ';
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool blink = false;
  };

  MiniTerminal() : MiniTerminal(Shape{}) {}
  explicit MiniTerminal(const Shape& shape)
      : shape_(shape),
        cells_(static_cast<std::size_t>(shape.rows * shape.columns)),
        bottom_(shape.rows) {}

  // Returns how many glyphs the bytes printed.
  int Feed(std::string_view bytes) {
    int glyphs = 0;
    while (!bytes.empty()) {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      if (byte == 0x1b) {
        bytes = Control(bytes);
        continue;
      }
      if (byte < 0x20 || byte == 0x7f) {
        ControlByte(byte);
        bytes.remove_prefix(1);
        continue;
      }
      const Utf8Char next = DecodeUtf8(bytes);
      if (next.length == 0) {
        ADD_FAILURE() << "UTF-8 cut short";
        return glyphs;
      }
      Print(next.character);
      ++glyphs;
      bytes.remove_prefix(next.length);
    }
    return glyphs;
  }

  // Rows and columns count from 1, as in the escape sequences: with 100 columns, row 2 column 3 is
  // index 102. The range is the caller's to keep.
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * shape_.columns + column - 1)];
  }
  int rows() const { return shape_.rows; }
  int columns() const { return shape_.columns; }
  int row() const { return row_; }
  int column() const { return column_; }
  int scrolled() const { return scrolled_; }
  bool wholeScreenRegion() const { return top_ == 1 && bottom_ == shape_.rows; }

 private:
  Cell& at(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * shape_.columns + column - 1)];
  }

  void ControlByte(unsigned char byte) {
    switch (byte) {
      case '\r':
        column_ = 1;
        break;
      case '\n':
        if (shape_.newlineAddsReturn) column_ = 1;
        LineFeed();
        break;
      case '\b':
        column_ = std::max(1, column_ - 1);
        break;
      default:
        ADD_FAILURE() << "a control byte reached the terminal: " << int(byte);
        return;
    }
    // After a glyph in the last column, CR LF must go down one row. A wrap left pending would take
    // the next glyph down a second one.
    pendingWrap_ = false;
  }

  // A line feed at the bottom of the scroll region scrolls the region; one
  // at the bottom of a whole-screen region pushes a row off the screen.
  void LineFeed() {
    // Only the region's bottom row scrolls. With a region of 1 to 25 on 30 rows, a cursor on row
    // 30 just stays there.
    if (row_ != bottom_) {
      row_ = std::min(row_ + 1, shape_.rows);
      return;
    }
    ScrollUp(1);
    if (top_ == 1 && bottom_ == shape_.rows) ++scrolled_;
  }

  void ScrollUp(int count) {
    for (int i = 0; i < count; ++i) {
      const auto begin = cells_.begin() + (top_ - 1) * shape_.columns;
      const auto end = cells_.begin() + bottom_ * shape_.columns;
      // The rows move towards the start, so the overlapping ranges copy correctly front to back.
      // In a one-row region nothing moves and the fill alone clears it.
      std::move(begin + shape_.columns, end, begin);
      std::fill(end - shape_.columns, end, ErasedCell());
    }
  }

  // ESC [ parameters final.
  std::string_view Control(std::string_view bytes) {
    // Returning an empty view on failure drops the remaining bytes and so ends Feed's loop.
    if (bytes.size() < 3 || bytes[1] != '[') {
      ADD_FAILURE() << "not a control sequence";
      return {};
    }
    std::size_t end = 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
      ++end;
    }
    if (end == bytes.size()) {
      ADD_FAILURE() << "control sequence cut short";
      return {};
    }
    std::vector<int> parameters;
    int value = 0;
    // Tells a sequence with no parameters from one with an empty or zero parameter: ESC [ K gives
    // an empty list, ESC [ 5 ; m gives 5 and 0.
    bool any = false;
    for (std::size_t i = 2; i < end; ++i) {
      if (bytes[i] == ';') {
        parameters.push_back(value);
        value = 0;
      } else {
        value = value * 10 + (bytes[i] - '0');
      }
      any = true;
    }
    if (any) parameters.push_back(value);
    Apply(bytes[end], parameters);
    return bytes.substr(end + 1);
  }

  // A missing or zero parameter means the default, so ESC [ H and ESC [ 0 ; 0 H both go to row 1,
  // column 1. J and m read the list directly, because zero has a meaning of its own there.
  static int Parameter(const std::vector<int>& p, std::size_t index, int otherwise) {
    return index < p.size() && p[index] != 0 ? p[index] : otherwise;
  }

  void Apply(char command, const std::vector<int>& p) {
    const int count = Parameter(p, 0, 1);
    switch (command) {
      case 'H':
        row_ = Parameter(p, 0, 1);
        column_ = Parameter(p, 1, 1);
        break;
      case 'A':
        row_ -= count;
        break;
      case 'B':
        row_ += count;
        break;
      case 'C':
        column_ += count;
        break;
      case 'D':
        column_ -= count;
        break;
      case 'G':
        column_ = count;
        break;
      case 'd':
        row_ = count;
        break;
      case 'r':
        // Without parameters this restores the whole screen as the region.
        top_ = Parameter(p, 0, 1);
        bottom_ = Parameter(p, 1, shape_.rows);
        EXPECT_LT(top_, bottom_);
        // Where the cursor goes is undefined: this terminal leaves it
        // where it was, as some do, so nothing may rely on a move home.
        break;
      case 'S':
        ScrollUp(count);
        break;
      case 'J':
        EraseInDisplay(p.empty() ? 0 : p[0]);
        break;
      case 'K':
        EXPECT_TRUE(p.empty()) << "only erasing to the end of the line is expected";
        Erase(row_, column_, shape_.columns);
        break;
      case 'X':
        // Erases from the cursor without moving it, stopping at the right edge: a count of 5 at
        // column 98 of 100 clears 98 to 100.
        Erase(row_, column_, std::min(shape_.columns, column_ + count - 1));
        break;
      case 'm':
        Graphics(p.empty() ? std::vector<int>{0} : p);
        break;
      default:
        ADD_FAILURE() << "unexpected command " << command;
    }
    pendingWrap_ = false;
    // Moves past an edge stop there: 99 down from row 12 of 30 ends on row 30. Print and Erase
    // index the cells by this position, so it must be in range after every command.
    row_ = std::clamp(row_, 1, shape_.rows);
    column_ = std::clamp(column_, 1, shape_.columns);
  }

  Cell ErasedCell() const {
    return Cell{U' ', -1, shape_.backgroundColorErase ? pen_.background : -1, false};
  }

  void Erase(int row, int fromColumn, int toColumn) {
    for (int column = fromColumn; column <= toColumn; ++column) at(row, column) = ErasedCell();
  }

  void EraseInDisplay(int part) {
    if (part == 2) {
      for (Cell& cell : cells_) cell = ErasedCell();
      return;
    }
    // Clears from the cursor to the end of its row, then every full row below.
    EXPECT_EQ(part, 0) << "only erasing to the end or all of the screen is expected";
    Erase(row_, column_, shape_.columns);
    for (int row = row_ + 1; row <= shape_.rows; ++row) Erase(row, 1, shape_.columns);
  }

  void Graphics(const std::vector<int>& p) {
    // ANSI numbers colours red-first, the PC blue-first.
    const auto& pcColor = capture_detail::ansiToPc;
    for (std::size_t i = 0; i < p.size(); ++i) {
      const int n = p[i];
      if (n == 0) {
        pen_ = Cell{};
      } else if (n == 5) {
        pen_.blink = true;
      } else if (n == 25) {
        pen_.blink = false;
      } else if (n >= 30 && n <= 37) {
        pen_.foreground = pcColor[static_cast<std::size_t>(n - 30)];
      } else if (n >= 90 && n <= 97) {
        // Bright colours are the basic eight plus 8, the same numbers CgaColor returns for them.
        pen_.foreground = 8 + pcColor[static_cast<std::size_t>(n - 90)];
      } else if (n >= 40 && n <= 47) {
        pen_.background = pcColor[static_cast<std::size_t>(n - 40)];
      } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        const int color = CgaColor(p[i + 2], p[i + 3], p[i + 4]);
        (n == 38 ? pen_.foreground : pen_.background) = color;
        // Skips the parameters just used, or they would be read as attributes. 48;2;170;85;0 sets
        // background 6 and moves on.
        i += 4;
      } else {
        ADD_FAILURE() << "unexpected attribute " << n;
      }
    }
  }

  // Finds the PC colour number by exact match. The failure value is -2, so an unknown colour can't
  // pass for the default, -1.
  static int CgaColor(int red, int green, int blue) {
    static constexpr std::array<std::array<int, 3>, 16> rgb = {{{0, 0, 0},
                                                                {0, 0, 170},
                                                                {0, 170, 0},
                                                                {0, 170, 170},
                                                                {170, 0, 0},
                                                                {170, 0, 170},
                                                                {170, 85, 0},
                                                                {170, 170, 170},
                                                                {85, 85, 85},
                                                                {85, 85, 255},
                                                                {85, 255, 85},
                                                                {85, 255, 255},
                                                                {255, 85, 85},
                                                                {255, 85, 255},
                                                                {255, 255, 85},
                                                                {255, 255, 255}}};
    for (std::size_t i = 0; i < rgb.size(); ++i) {
      if (rgb[i] == std::array<int, 3>{red, green, blue}) return static_cast<int>(i);
    }
    ADD_FAILURE() << "not a CGA colour: " << red << "," << green << "," << blue;
    return -2;
  }

  void Print(char32_t character) {
    // The wrap waits for the next glyph. Filling the bottom right corner therefore scrolls
    // nothing; one more glyph scrolls the region and lands in column 1.
    if (pendingWrap_) {
      column_ = 1;
      LineFeed();
      pendingWrap_ = false;
    }
    at(row_, column_) = Cell{character, pen_.foreground, pen_.background, pen_.blink};
    if (column_ == shape_.columns) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }

  Shape shape_;
  std::vector<Cell> cells_;
  Cell pen_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
  int top_ = 1;  // the scroll region
  int bottom_;
  // Counts line feeds that pushed a row off the whole screen; the S command doesn't add to it.
  int scrolled_ = 0;
};

// A terminal of nothing but a colour depth.
inline TerminalCapabilities AtDepth(ColorDepth depth) {
  return TerminalCapabilities{.depth = depth};
}

// Every byte and every colour pair, blinking and steady, cell by cell.
inline ConsoleScreen EveryByteAndColour() {
  ConsoleScreen screen;
  for (int i = 0; i < ConsoleScreen::rows * ConsoleScreen::columns; ++i) {
    // Colours and blink repeat every 256 cells, in step with the byte: cell 200 gets byte 200,
    // foreground 8, background 4 and blink.
    const int foreground = i % 16;
    const int background = (i / 16) % 8;
    const bool blink = (i / 128) % 2 == 1;
    // Placing the cursor for each cell keeps the layout independent of how WriteText advances it.
    screen.MoveCursor(1 + i / ConsoleScreen::columns, 1 + i % ConsoleScreen::columns);
    // Blink travels as 16 added to the foreground, so cell 200 passes 24.
    screen.SetColor(foreground + (blink ? 16 : 0), background);
    screen.WriteText(std::string(1, static_cast<char>(i % 256)));
  }
  screen.MoveCursor(12, 40);
  return screen;
}

}  // namespace zelphoria::testing
