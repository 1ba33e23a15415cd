/*
 * Keeps a grid of character cells, a cursor and the current colours. Text lands at the cursor in
 * those colours, and a full row wraps only when another byte comes. Wraps and line ends scroll
 * rows 1 to 24 at the bottom; only MoveCursor puts the cursor on row 25.
 */
#include "terminal/console_screen.h"

#include <algorithm>

namespace zelphoria {

ConsoleScreen::ConsoleScreen() { ClearScreen(); }

ConsoleCell& ConsoleScreen::at(int row, int column) {
  // Unchecked, so both must be in range; row 2, column 1 gives index 80.
  return cells_[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
}

std::string ConsoleScreen::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns; ++column) {
    text.push_back(static_cast<char>(cell(row, column).character));
  }
  return text;
}

ConsoleCell ConsoleScreen::BlankCell() const {
  // Blanks never blink, even while blink_ is set.
  return ConsoleCell{' ', static_cast<std::uint8_t>(foreground_),
                     static_cast<std::uint8_t>(background_), false};
}

void ConsoleScreen::ClearScreen() {
  cells_.fill(BlankCell());
  cursorRow_ = 1;
  cursorColumn_ = 1;
  pastEdge_ = false;
}

void ConsoleScreen::SetColor(int foreground) {
  // 17 gives colour 1 blinking; 32 wraps to 0, steady.
  foreground &= 31;
  foreground_ = foreground & 15;
  blink_ = foreground >= 16;
}

void ConsoleScreen::SetColor(int foreground, int background) {
  SetColor(foreground);
  background_ = background & 7;
}

void ConsoleScreen::MoveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, rows);
  cursorColumn_ = std::clamp(column, 1, columns);
  pastEdge_ = false;
}

void ConsoleScreen::ScrollWindow() {
  std::copy(cells_.begin() + columns, cells_.begin() + windowRows * columns, cells_.begin());
  std::fill(cells_.begin() + (windowRows - 1) * columns, cells_.begin() + windowRows * columns,
            BlankCell());
}

void ConsoleScreen::NextRow() {
  cursorColumn_ = 1;
  pastEdge_ = false;
  // From row 25 too, this scrolls and leaves the cursor on row 24.
  if (cursorRow_ >= windowRows) {
    ScrollWindow();
    cursorRow_ = windowRows;
  } else {
    ++cursorRow_;
  }
}

void ConsoleScreen::WriteText(std::string_view text) {
  for (const char byte : text) {
    if (pastEdge_) NextRow();
    at(cursorRow_, cursorColumn_) =
        ConsoleCell{static_cast<unsigned char>(byte), static_cast<std::uint8_t>(foreground_),
                    static_cast<std::uint8_t>(background_), blink_};
    // The wrap waits, so filling row 24 to column 80 does not scroll yet.
    if (cursorColumn_ == columns) {
      pastEdge_ = true;
    } else {
      ++cursorColumn_;
    }
  }
}

void ConsoleScreen::EndLine() { NextRow(); }

}  // namespace zelphoria
