#pragma once
// A model of the operator's 80 x 25 text console. The door draws only into
// this model; the machine paints the model onto a real terminal.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelphoria {

// The console's 16 colours, numbered as SetColor takes them; backgrounds
// are the first eight.
enum ConsoleColor : std::uint8_t {
  black,
  blue,
  green,
  cyan,
  red,
  magenta,
  brown,
  lightGrey,
  darkGrey,
  lightBlue,
  lightGreen,
  lightCyan,
  lightRed,
  lightMagenta,
  yellow,
  white,
};

// SetColor's foreground for `color` blinking.
constexpr int Blinking(ConsoleColor color) { return color + 16; }

struct ConsoleCell {
  unsigned char character = ' ';
  std::uint8_t foreground = 7;  // 0 to 15
  std::uint8_t background = 0;  // 0 to 7
  bool blink = false;

  bool operator==(const ConsoleCell&) const = default;
};

class ConsoleScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  static constexpr int windowRows = 24;  // rows 1 to 24 scroll; row 25 never does

  ConsoleScreen();

  void ClearScreen();
  // A foreground of 16 to 31 is the colour 16 lower, blinking.
  void SetColor(int foreground);
  void SetColor(int foreground, int background);
  void MoveCursor(int row, int column);
  // Every byte lands in a cell as a character; none acts as a control.
  void WriteText(std::string_view text);
  void EndLine();

  // Inline: the painter compares every cell of two screens at each paint.
  const ConsoleCell& cell(int row, int column) const {
    return cells_.at(static_cast<std::size_t>((row - 1) * columns + (column - 1)));
  }
  std::string RowText(int row) const;  // the 80 characters of a row
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }
  bool blink() const { return blink_; }

  bool operator==(const ConsoleScreen&) const = default;

 private:
  ConsoleCell& at(int row, int column);
  // A blank in the colours in force, as clearing and scrolling leave.
  ConsoleCell BlankCell() const;
  void ScrollWindow();
  void NextRow();

  std::array<ConsoleCell, rows * columns> cells_{};
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool pastEdge_ = false;  // a byte was written in column 80
  int foreground_ = 7;
  int background_ = 0;
  bool blink_ = false;
};

}  // namespace zelphoria
