#pragma once
// A terminal model for the painter's tests: the bytes the painter writes,
// replayed into cells, so a test sees what a terminal would show.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "base/cp437.h"
#include "captured_screen.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"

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
  int Feed(std::string_view bytes);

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

  void ControlByte(unsigned char byte);

  // A line feed at the bottom of the scroll region scrolls the region; one
  // at the bottom of a whole-screen region pushes a row off the screen.
  void LineFeed();

  void ScrollUp(int count);

  // ESC [ parameters final.
  std::string_view Control(std::string_view bytes);

  static int Parameter(const std::vector<int>& p, std::size_t index, int otherwise);

  void Apply(char command, const std::vector<int>& p);

  Cell ErasedCell() const;

  void Erase(int row, int fromColumn, int toColumn);

  void EraseInDisplay(int part);

  void Graphics(const std::vector<int>& p);

  static int CgaColor(int red, int green, int blue);

  void Print(char32_t character);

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
TerminalCapabilities AtDepth(ColorDepth depth);

// Every byte and every colour pair, blinking and steady, cell by cell.
ConsoleScreen EveryByteAndColour();

}  // namespace zelphoria::testing
