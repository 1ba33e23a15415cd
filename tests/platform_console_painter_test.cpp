#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ending_signals.h"
#include "platform/input_waiter.h"
#include "platform/terminal_console_view.h"
#include "pseudo_terminal.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"
#include "text/cp437.h"
#include "text/unique_fd.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

// Enough of a terminal to replay the painter's bytes: absolute and relative
// cursor moves, CR, LF and BS, erasing (in the current background or the
// default one), colours at both depths, UTF-8, and the wait at the right
// edge. It may be larger than the console.
class MiniTerminal {
 public:
  struct Shape {
    int rows = 30;
    int columns = 100;
    bool backgroundColorErase = false;
    bool newlineAddsReturn = false;  // the tty's ONLCR
  };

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
    pendingWrap_ = false;
  }

  // A line feed at the bottom of the scroll region scrolls the region; one
  // at the bottom of a whole-screen region pushes a row off the screen.
  void LineFeed() {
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
      std::move(begin + shape_.columns, end, begin);
      std::fill(end - shape_.columns, end, ErasedCell());
    }
  }

  // ESC [ parameters final.
  std::string_view Control(std::string_view bytes) {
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
        Erase(row_, column_, std::min(shape_.columns, column_ + count - 1));
        break;
      case 'm':
        Graphics(p.empty() ? std::vector<int>{0} : p);
        break;
      default:
        ADD_FAILURE() << "unexpected command " << command;
    }
    pendingWrap_ = false;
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
    EXPECT_EQ(part, 0) << "only erasing to the end or all of the screen is expected";
    Erase(row_, column_, shape_.columns);
    for (int row = row_ + 1; row <= shape_.rows; ++row) Erase(row, 1, shape_.columns);
  }

  void Graphics(const std::vector<int>& p) {
    // ANSI numbers colours red-first, the PC blue-first.
    static constexpr std::array<int, 8> pcColor = {black, red,     green, brown,
                                                   blue,  magenta, cyan,  lightGrey};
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
        pen_.foreground = 8 + pcColor[static_cast<std::size_t>(n - 90)];
      } else if (n >= 40 && n <= 47) {
        pen_.background = pcColor[static_cast<std::size_t>(n - 40)];
      } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        const int color = CgaColor(p[i + 2], p[i + 3], p[i + 4]);
        (n == 38 ? pen_.foreground : pen_.background) = color;
        i += 4;
      } else {
        ADD_FAILURE() << "unexpected attribute " << n;
      }
    }
  }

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
  int scrolled_ = 0;
};

// The terminal shows the screen: every glyph in its colours (a blank shows
// only its background), nothing beyond the screen, the cursor in place.
void ExpectShows(const MiniTerminal& terminal, const ConsoleScreen& screen) {
  ASSERT_EQ(terminal.scrolled(), 0);
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      const MiniTerminal::Cell& shown = terminal.at(row, column);
      if (row > ConsoleScreen::rows || column > ConsoleScreen::columns) {
        ASSERT_EQ(shown.character, U' ')
            << "painted outside the screen at " << row << "," << column;
        ASSERT_EQ(shown.background, -1)
            << "coloured outside the screen at " << row << "," << column;
        continue;
      }
      const ConsoleCell& cell = screen.cell(row, column);
      ASSERT_EQ(shown.character, Cp437ToUnicode(cell.character)) << row << "," << column;
      ASSERT_EQ(shown.background, cell.background) << row << "," << column;
      if (shown.character == U' ') continue;
      ASSERT_EQ(shown.foreground, cell.foreground) << row << "," << column;
      ASSERT_EQ(shown.blink, cell.blink) << row << "," << column;
    }
  }
  EXPECT_EQ(terminal.row(), screen.cursorRow());
  EXPECT_EQ(terminal.column(), screen.cursorColumn());
  EXPECT_TRUE(terminal.wholeScreenRegion()) << "the scroll region was left set";
}

TerminalCapabilities AtDepth(ColorDepth depth) { return TerminalCapabilities{.depth = depth}; }

// Every byte and every colour pair, blinking and steady, cell by cell.
ConsoleScreen EveryByteAndColour() {
  ConsoleScreen screen;
  for (int i = 0; i < ConsoleScreen::rows * ConsoleScreen::columns; ++i) {
    const int foreground = i % 16;
    const int background = (i / 16) % 8;
    const bool blink = (i / 128) % 2 == 1;
    screen.MoveCursor(1 + i / ConsoleScreen::columns, 1 + i % ConsoleScreen::columns);
    screen.SetColor(foreground + (blink ? 16 : 0), background);
    screen.WriteText(std::string(1, static_cast<char>(i % 256)));
  }
  screen.MoveCursor(12, 40);
  return screen;
}

class PaintConsoleAtDepth : public ::testing::TestWithParam<ColorDepth> {};

TEST_P(PaintConsoleAtDepth, FullRepaintShowsEveryCellExactly) {
  const ConsoleScreen screen = EveryByteAndColour();
  MiniTerminal terminal;
  const std::string bytes = PaintConsole(nullptr, screen, AtDepth(GetParam()));
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(terminal.Feed(bytes), ConsoleScreen::rows * ConsoleScreen::columns);
  ExpectShows(terminal, screen);
}

TEST_P(PaintConsoleAtDepth, RepaintPrintsOnlyTheChangedCells) {
  const ConsoleScreen first = EveryByteAndColour();
  ConsoleScreen second = first;
  second.MoveCursor(3, 80);  // the last column, then the first of the next row
  second.SetColor(yellow, blue);
  second.WriteText("AB");
  second.MoveCursor(25, 80);
  second.WriteText("\xdb");
  second.MoveCursor(4, 20);  // the same byte and colours, blinking now
  ASSERT_FALSE(first.cell(4, 20).blink);
  second.SetColor(first.cell(4, 20).foreground + 16, first.cell(4, 20).background);
  second.WriteText(std::string(1, static_cast<char>(first.cell(4, 20).character)));
  second.MoveCursor(20, 1);

  MiniTerminal terminal;
  terminal.Feed(PaintConsole(nullptr, first, AtDepth(GetParam())));
  EXPECT_EQ(terminal.Feed(PaintConsole(&first, second, AtDepth(GetParam()))), 4);
  ExpectShows(terminal, second);
}

INSTANTIATE_TEST_SUITE_P(Depths, PaintConsoleAtDepth,
                         ::testing::Values(ColorDepth::standard, ColorDepth::trueColor),
                         [](const ::testing::TestParamInfo<ColorDepth>& info) {
                           return info.param == ColorDepth::standard ? "Standard" : "TrueColor";
                         });

struct OneCellCase {
  ColorDepth depth;
  int foreground;  // 16 and above: blinking
  int background;
  std::string expected;
};

class PaintOneCell : public ::testing::TestWithParam<OneCellCase> {};

TEST_P(PaintOneCell, MovesSetsTheColoursAndPrintsTheGlyph) {
  const OneCellCase& c = GetParam();
  const ConsoleScreen first;
  ConsoleScreen second = first;
  second.MoveCursor(5, 10);
  second.SetColor(c.foreground, c.background);
  second.WriteText("\x01");
  EXPECT_EQ(PaintConsole(&first, second, AtDepth(c.depth)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, PaintOneCell,
    ::testing::Values(
        OneCellCase{ColorDepth::standard, Blinking(yellow), blue,
                    "\x1b[5;10H\x1b[0;93;44;5m\u263A"},
        OneCellCase{ColorDepth::standard, brown, red, "\x1b[5;10H\x1b[0;33;41m\u263A"},
        OneCellCase{ColorDepth::standard, darkGrey, lightGrey, "\x1b[5;10H\x1b[0;90;47m\u263A"},
        OneCellCase{ColorDepth::trueColor, Blinking(yellow), blue,
                    "\x1b[5;10H\x1b[0;38;2;255;255;85;48;2;0;0;170;5m\u263A"},
        OneCellCase{ColorDepth::trueColor, brown, black,
                    "\x1b[5;10H\x1b[0;38;2;170;85;0;48;2;0;0;0m\u263A"}),
    [](const auto& info) {
      const OneCellCase& c = info.param;
      return std::string(c.depth == ColorDepth::trueColor ? "TrueColor" : "Standard") +
             "Foreground" + std::to_string(c.foreground) + "OnBackground" +
             std::to_string(c.background);
    });

// Typing a key in a field: a short run of unchanged cells between two
// changes costs less printed again than jumped over.
TEST(PaintConsole, ShortUnchangedGapIsPrintedAgainInsteadOfMovedOver) {
  ConsoleScreen first;
  first.SetColor(white, blue);
  first.MoveCursor(6, 1);
  first.WriteText(std::string(38, ' '));
  ConsoleScreen second = first;
  second.MoveCursor(6, 5);
  second.WriteText("a");
  second.MoveCursor(6, 8);
  second.WriteText("b");
  EXPECT_EQ(PaintConsole(&first, second, AtDepth(ColorDepth::standard)),
            "\x1b[34D\x1b[0;97;44ma  b");
}

TEST(PaintConsole, UnchangedScreenPaintsNothingButTheCursor) {
  ConsoleScreen screen = EveryByteAndColour();
  EXPECT_EQ(PaintConsole(&screen, screen, AtDepth(ColorDepth::standard)), "");
  const ConsoleScreen before = screen;
  screen.MoveCursor(2, 3);
  EXPECT_EQ(PaintConsole(&before, screen, AtDepth(ColorDepth::standard)), "\x1b[2;3H");
}

// xterm as terminfo describes it, at exactly the console's size.
TerminalCapabilities FullTerminal(ColorDepth depth, int rows = ConsoleScreen::rows,
                                  int columns = ConsoleScreen::columns) {
  return TerminalCapabilities{.depth = depth,
                              .backgroundColorErase = true,
                              .eraseInLine = true,
                              .eraseCharacters = true,
                              .eraseInDisplay = true,
                              .columnAddress = true,
                              .rowAddress = true,
                              .scrollRegion = true,
                              .rows = rows,
                              .columns = columns};
}

// A new screen over a full one, a few glyphs in each row of a blank
// background: erasing what is left of each row around them costs more than
// clearing the screen once and painting only the glyphs.
TEST(PaintConsole, LargeChangeIsPaintedWholeWhenThatIsShorter) {
  const ConsoleScreen full = EveryByteAndColour();
  ConsoleScreen menu;
  menu.SetColor(white, blue);
  menu.ClearScreen();
  for (int row = 1; row <= ConsoleScreen::rows; ++row) {
    menu.MoveCursor(row, 30);
    menu.WriteText("item");
  }
  const TerminalCapabilities terminal = FullTerminal(ColorDepth::standard);
  const std::string whole = PaintConsole(nullptr, menu, terminal);
  EXPECT_EQ(PaintConsole(&full, menu, terminal), whole);
}

struct ReplayCase {
  std::string name;
  TerminalCapabilities capabilities;
  MiniTerminal::Shape shape;
};

std::vector<ReplayCase> ReplayCases() {
  std::vector<ReplayCase> cases;
  for (const ColorDepth depth : {ColorDepth::standard, ColorDepth::trueColor}) {
    const std::string at = depth == ColorDepth::standard ? "Standard" : "TrueColor";
    for (const bool newlineAddsReturn : {false, true}) {
      const std::string nl = newlineAddsReturn ? "Onlcr" : "RawNewline";
      cases.push_back(
          {at + "ExactSizeWithBce" + nl, FullTerminal(depth), {25, 80, true, newlineAddsReturn}});
      cases.push_back({at + "LargerWithBce" + nl,
                       FullTerminal(depth, 30, 100),
                       {30, 100, true, newlineAddsReturn}});
      TerminalCapabilities noBce = FullTerminal(depth);
      noBce.backgroundColorErase = false;
      cases.push_back({at + "ExactSizeWithoutBce" + nl, noBce, {25, 80, false, newlineAddsReturn}});
      cases.push_back({at + "Unknown" + nl, AtDepth(depth), {30, 100, false, newlineAddsReturn}});
    }
  }
  return cases;
}

// A random byte, mostly letters and blanks as on the door's screens.
char RandomByte(std::mt19937& random) {
  switch (random() % 4) {
    case 0:
      return ' ';
    case 1:
      return static_cast<char>(random() % 256);
    default:
      return static_cast<char>('a' + random() % 26);
  }
}

// The next frame of a random session: mostly a few texts written over the
// last one (runs of text and of blanks, in a few colours, now and then
// blinking), sometimes a cleared screen first.
ConsoleScreen NextRandomFrame(std::mt19937& random, const ConsoleScreen& last) {
  ConsoleScreen screen = last;
  if (random() % 6 == 0) {
    screen.SetColor(static_cast<int>(random() % 16), static_cast<int>(random() % 3));
    screen.ClearScreen();
  }
  if (random() % 5 == 0) {  // text runs off the window's last row
    screen.MoveCursor(ConsoleScreen::windowRows, 1);
    for (int lines = 1 + static_cast<int>(random() % 4); lines > 0; --lines) screen.EndLine();
  }
  const int texts = 1 + static_cast<int>(random() % 25);
  for (int t = 0; t < texts; ++t) {
    const int foreground = static_cast<int>(random() % 16) + (random() % 8 == 0 ? 16 : 0);
    screen.SetColor(foreground, static_cast<int>(random() % 3 == 0 ? random() % 8 : 0));
    screen.MoveCursor(1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 80));
    std::string text(1 + random() % 90, ' ');
    const bool blanks = random() % 3 == 0;
    for (char& byte : text) byte = blanks ? ' ' : RandomByte(random);
    screen.WriteText(text);
    if (random() % 4 == 0) screen.EndLine();
  }
  screen.MoveCursor(1 + static_cast<int>(random() % 25), 1 + static_cast<int>(random() % 80));
  return screen;
}

void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.name; }

class PaintConsoleReplay : public ::testing::TestWithParam<ReplayCase> {};

// The bytes of every change of a long random session, replayed in order
// into one terminal, show each frame exactly.
TEST_P(PaintConsoleReplay, EveryChangeOfARandomSessionShowsTheNewFrame) {
  const ReplayCase& c = GetParam();
  std::mt19937 random(12);
  MiniTerminal terminal(c.shape);
  ConsoleScreen frame = NextRandomFrame(random, ConsoleScreen{});
  terminal.Feed(PaintConsole(nullptr, frame, c.capabilities));
  ExpectShows(terminal, frame);
  constexpr int changes = 300;
  for (int change = 1; change <= changes && !HasFatalFailure(); ++change) {
    const ConsoleScreen next = NextRandomFrame(random, frame);
    terminal.Feed(PaintConsole(&frame, next, c.capabilities));
    SCOPED_TRACE("change " + std::to_string(change));
    ExpectShows(terminal, next);
    frame = next;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PaintConsoleReplay, ::testing::ValuesIn(ReplayCases()),
                         [](const ::testing::TestParamInfo<ReplayCase>& info) {
                           return info.param.name;
                         });

// A screen of text above a blank tail, as the board leaves it.
ConsoleScreen RowsOfText(int rows, int background = black) {
  ConsoleScreen screen;
  screen.SetColor(lightGrey, background);
  screen.ClearScreen();
  for (int row = 1; row <= rows; ++row) {
    screen.MoveCursor(row, 1);
    screen.WriteText(std::string(70, 'x'));
  }
  screen.MoveCursor(1, 1);
  return screen;
}

struct EraseCase {
  std::string name;
  TerminalCapabilities capabilities;
  std::string expected;
};

void PrintTo(const EraseCase& c, std::ostream* out) { *out << c.name; }

class PaintErases : public ::testing::TestWithParam<EraseCase> {};

// Row 3 loses its text, and rows 4 and 5 their text but one glyph at the
// end: erased in one sequence each where the terminal erases in the
// background colour, printed as blanks elsewhere.
TEST_P(PaintErases, ChangedBlanksAreErasedWhereTheTerminalCan) {
  const EraseCase& c = GetParam();
  const ConsoleScreen first = RowsOfText(5);
  ConsoleScreen second = first;
  for (int row = 3; row <= 5; ++row) {
    second.MoveCursor(row, 1);
    second.WriteText(std::string(70, ' '));
  }
  second.MoveCursor(5, 70);
  second.WriteText("x");
  second.MoveCursor(1, 1);
  EXPECT_EQ(PaintConsole(&first, second, c.capabilities), c.expected);
}

const std::string seventyBlanks(70, ' ');
const std::string sixtyNineBlanks(69, ' ');

INSTANTIATE_TEST_SUITE_P(
    Terminals, PaintErases,
    ::testing::Values(EraseCase{"EraseInLineAtTheConsolesWidth", FullTerminal(ColorDepth::standard),
                                "\r\n\n\x1b[0;40m\x1b[K\r\n\x1b[K\r\n\x1b[69X\x1b[H"},
                      EraseCase{"EraseCharactersOnAWiderTerminal",
                                FullTerminal(ColorDepth::standard, 30, 100),
                                "\r\n\n\x1b[0;40m\x1b[70X\r\n\x1b[70X\r\n\x1b[69X\x1b[H"},
                      EraseCase{"BlanksWithoutBackgroundColourErase", AtDepth(ColorDepth::standard),
                                "\x1b[3H\x1b[0;40m" + seventyBlanks + "\x1b[4H" + seventyBlanks +
                                    "\x1b[5H" + sixtyNineBlanks + "\x1b[H"}),
    [](const ::testing::TestParamInfo<EraseCase>& info) { return info.param.name; });

TEST(PaintConsole, BlankEndOfTheScreenIsErasedAtOnceAtTheConsolesSize) {
  const ConsoleScreen first = RowsOfText(20, blue);
  ConsoleScreen second = RowsOfText(2, blue);
  EXPECT_EQ(PaintConsole(&first, second, FullTerminal(ColorDepth::standard)),
            "\r\n\n\x1b[0;44m\x1b[J\x1b[H");
  MiniTerminal larger({30, 100, true, false});
  larger.Feed(PaintConsole(nullptr, first, FullTerminal(ColorDepth::standard, 30, 100)));
  const std::string bytes =
      PaintConsole(&first, second, FullTerminal(ColorDepth::standard, 30, 100));
  EXPECT_EQ(bytes.find("\x1b[J"), std::string::npos)
      << "the rows below the console would turn blue";
  larger.Feed(bytes);
  ExpectShows(larger, second);
}

// Where clearing fills the whole terminal with the background, a full
// paint clears to the background of most blanks and paints only the rest.
TEST(PaintConsole, FullPaintClearsToTheCommonestBlankBackground) {
  ConsoleScreen screen;
  screen.SetColor(white, blue);
  screen.ClearScreen();
  screen.MoveCursor(2, 3);
  screen.WriteText("Hi");
  screen.MoveCursor(1, 1);
  EXPECT_EQ(PaintConsole(nullptr, screen, FullTerminal(ColorDepth::standard)),
            "\x1b[0;44m\x1b[H\x1b[2J\r\n  \x1b[97mHi\x1b[H");
  // Beyond the console's size the clear takes the default colours.
  const std::string larger =
      PaintConsole(nullptr, screen, FullTerminal(ColorDepth::standard, 30, 100));
  EXPECT_EQ(larger.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

// Rows that differ from each other, as a board's rows do.
ConsoleScreen NumberedRows() {
  ConsoleScreen screen;
  for (int row = 1; row <= ConsoleScreen::rows; ++row) {
    screen.MoveCursor(row, 1);
    screen.WriteText("Row " + std::to_string(row) + std::string(60, '-'));
  }
  return screen;
}

// Two lines more at the bottom of the window: the terminal scrolls the
// window's rows, leaving the last row alone, and paints the two new lines.
TEST(PaintConsole, ScrolledWindowIsScrolledOnTheTerminal) {
  const ConsoleScreen first = NumberedRows();
  ConsoleScreen second = first;
  second.MoveCursor(ConsoleScreen::windowRows, 1);
  second.EndLine();
  second.EndLine();
  second.WriteText("new");
  const std::string bytes = PaintConsole(&first, second, FullTerminal(ColorDepth::standard));
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[1;24r\x1b[2S\x1b[r", 0), 0u);
  EXPECT_LT(bytes.size(), 60u);  // against 1600 for painting every moved row
  MiniTerminal terminal({25, 80, true, false});
  terminal.Feed(PaintConsole(nullptr, first, FullTerminal(ColorDepth::standard)));
  terminal.Feed(bytes);
  ExpectShows(terminal, second);

  TerminalCapabilities noRegion = FullTerminal(ColorDepth::standard);
  noRegion.scrollRegion = false;
  EXPECT_EQ(PaintConsole(&first, second, noRegion).find("r"), std::string::npos);
}

struct MoveCase {
  std::string name;
  int fromRow, fromColumn, toRow, toColumn;
  std::string expected;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.name; }

class PaintMoves : public ::testing::TestWithParam<MoveCase> {};

// Only the cursor moves over a screen of one glyph everywhere.
TEST_P(PaintMoves, TheCursorTakesTheShortestMove) {
  const MoveCase& c = GetParam();
  ConsoleScreen first;
  first.MoveCursor(c.fromRow, c.fromColumn);
  ConsoleScreen second = first;
  second.MoveCursor(c.toRow, c.toColumn);
  EXPECT_EQ(PaintConsole(&first, second, FullTerminal(ColorDepth::standard)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Moves, PaintMoves,
                         ::testing::Values(MoveCase{"Home", 12, 40, 1, 1, "\x1b[H"},
                                           MoveCase{"RowStartFarAway", 2, 40, 20, 1, "\x1b[20H"},
                                           MoveCase{"NextRowStart", 7, 40, 8, 1, "\r\n"},
                                           MoveCase{"RowStart", 7, 40, 7, 1, "\r"},
                                           MoveCase{"TwoLeft", 7, 40, 7, 38, "\b\b"},
                                           MoveCase{"FarLeft", 7, 40, 7, 10, "\x1b[30D"},
                                           MoveCase{"OneRight", 7, 40, 7, 41, "\x1b[C"},
                                           MoveCase{"UpToARow", 17, 40, 7, 40, "\x1b[7d"},
                                           MoveCase{"DownKeepingTheColumn", 7, 40, 8, 40, "\x1b[B"},
                                           MoveCase{"UpKeepingTheColumn", 7, 40, 6, 40, "\x1b[A"},
                                           MoveCase{"Absolute", 20, 70, 3, 5, "\x1b[3;5H"}),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                           return info.param.name;
                         });

struct FinishCase {
  std::string name;
  int lastTextRow;  // 0: a blank screen
  int cursorRow;    // where the terminal's cursor stands after finishing
  int scrolled;
};

void PrintTo(const FinishCase& c, std::ostream* out) { *out << c.name; }

class FinishBelowTheScreen : public ::testing::TestWithParam<FinishCase> {};

// On a terminal of exactly 25 rows, the cursor goes to the first row the
// screen leaves blank; only a screen that fills its last row scrolls.
TEST_P(FinishBelowTheScreen, ResetsAttributesAndKeepsEveryShownRow) {
  const FinishCase& c = GetParam();
  ConsoleScreen screen;
  if (c.lastTextRow > 0) {
    screen.MoveCursor(c.lastTextRow, 5);
    screen.WriteText("text");
  }
  screen.MoveCursor(1, 1);
  MiniTerminal terminal({25, 80, false, false});
  terminal.Feed("\x1b[0;31;44;5m" + FinishConsole(screen));
  EXPECT_EQ(FinishConsole(screen).rfind("\x1b[0m", 0), 0u);
  EXPECT_EQ(terminal.row(), c.cursorRow);
  EXPECT_EQ(terminal.column(), 1);
  EXPECT_EQ(terminal.scrolled(), c.scrolled);
}

INSTANTIATE_TEST_SUITE_P(Screens, FinishBelowTheScreen,
                         ::testing::Values(FinishCase{"Blank", 0, 1, 0},
                                           FinishCase{"ErrorReportOnRowOne", 1, 2, 0},
                                           FinishCase{"TextOnRowTwentyFour", 24, 25, 0},
                                           FinishCase{"TextOnTheLastRow", 25, 25, 1}),
                         [](const ::testing::TestParamInfo<FinishCase>& info) {
                           return info.param.name;
                         });

TEST(TerminalConsoleView, PaintsNothingWhenTheOutputIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    TerminalConsoleView view(pipeEnds[1], AtDepth(ColorDepth::standard));
    view.Show(EveryByteAndColour());
  }
  close(pipeEnds[1]);
  char byte;
  EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0);
  close(pipeEnds[0]);
}

// The slave side of a pseudo-terminal without output processing, which
// would add CRs, at `columns` x `rows` (0 x 0: a size it does not tell).
int RawTerminal(const PseudoTerminal& pty, int columns = 0, int rows = 0) {
  const int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) return slave;
  termios settings{};
  tcgetattr(slave, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave, TCSANOW, &settings);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(slave, TIOCSWINSZ, &size);
  return slave;
}

TEST(TerminalConsoleView, PaintsChangesOnlyAndFinishesBelowTheScreen) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Hi");
  const std::string full = PaintConsole(nullptr, screen, AtDepth(ColorDepth::standard));
  {
    TerminalConsoleView view(slave, AtDepth(ColorDepth::standard));
    view.Show(screen);
    EXPECT_EQ(pty.Receive(full.size()), full);
    view.Show(screen);
    EXPECT_EQ(pty.Receive(1, 0.1), "");
  }
  EXPECT_EQ(pty.Receive(FinishConsole(screen).size()), FinishConsole(screen));
  close(slave);
}

TEST(TerminalConsoleView, SmallTerminalShowsANoticeUntilAResizeMakesItLargeEnough) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty, 70, 20);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Hi");
  {
    TerminalConsoleView view(slave, AtDepth(ColorDepth::standard));
    view.Show(screen);
    const std::string notice = PaintSmallTerminalNotice(20, 70);
    EXPECT_EQ(pty.Receive(notice.size()), notice);
    EXPECT_NE(notice.find("Zelphoria needs 80x25; this terminal is 70x20"), std::string::npos);
    screen.WriteText(" there");
    view.Show(screen);
    EXPECT_EQ(pty.Receive(1, 0.1), "") << "the notice stays until the terminal is resized";

    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
    view.Resized();
    view.Show(screen);
    TerminalCapabilities larger = AtDepth(ColorDepth::standard);
    larger.rows = 30;
    larger.columns = 100;
    const std::string whole = PaintConsole(nullptr, screen, larger);
    EXPECT_EQ(pty.Receive(whole.size()), whole);
  }
  close(slave);
}

// A terminal that takes nothing (paused, or a quiet ssh link) holds up no
// Show: the frames shown meanwhile are skipped for the newest, painted once
// the terminal drains. The shell's file status flags stay as they were, and
// the end of the run waits for the terminal only a moment.
TEST(TerminalConsoleView, StalledTerminalGetsOnlyTheNewestFrameOnceItDrains) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  const int flags = fcntl(slave, F_GETFL);
  ConsoleScreen first;
  first.WriteText("First");
  ConsoleScreen second = first;
  second.WriteText(" second");
  ConsoleScreen third = second;
  third.WriteText(" third");
  const TerminalCapabilities terminal = AtDepth(ColorDepth::standard);
  {
    TerminalConsoleView view(slave, terminal);
    EXPECT_EQ(fcntl(slave, F_GETFL), flags);
    auto held = std::make_unique<HeldOutput>(pty);
    const double start = MonotonicNow();
    view.Show(first);
    view.Show(second);
    view.Show(third);
    EXPECT_LT(MonotonicNow() - start, 0.5);
    EXPECT_GE(view.pendingDescriptor(), 0);
    EXPECT_EQ(pty.Receive(1, 0.1), "");
    held.reset();
    view.WriteMore();
    const std::string expected =
        PaintConsole(nullptr, first, terminal) + PaintConsole(&first, third, terminal);
    EXPECT_EQ(pty.Receive(expected.size()), expected);
    EXPECT_EQ(view.pendingDescriptor(), -1);

    held = std::make_unique<HeldOutput>(pty);
    view.Show(first);
    const double end = MonotonicNow();
    {
      TerminalConsoleView ending(slave, terminal);
      ending.Show(third);
    }
    EXPECT_LT(MonotonicNow() - end, TerminalConsoleView::finishSeconds + 0.5);
  }
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);
  close(slave);
}

// A terminal the door may not open a second time (another user's, as for
// nobody here) gets O_NONBLOCK on the descriptor it shares with the shell
// while the door paints, and its flags back at the end.
TEST(TerminalConsoleView, FlagsSharedWithTheShellAreRestoredAtTheEnd) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  const int flags = fcntl(slave, F_GETFL);
  ConsoleScreen screen;
  screen.WriteText("Shared");
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    {
      TerminalConsoleView view(slave, AtDepth(ColorDepth::standard));
      view.Show(screen);
      const bool reopened = UniqueFd(open(("/proc/self/fd/" + std::to_string(slave)).c_str(),
                                          O_WRONLY | O_NOCTTY | O_CLOEXEC))
                                .valid();
      const int during = fcntl(slave, F_GETFL);
      if (reopened ? during != flags : (during & O_NONBLOCK) == 0) return false;
    }
    return fcntl(slave, F_GETFL) == flags;
  }));
  close(slave);
}

// While the door waits for a key, what a stalled terminal could not take
// goes out as soon as it drains.
TEST(TerminalConsoleView, KeyWaitPaintsWhatWaitedOnceTheTerminalDrains) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Waiting");
  const TerminalCapabilities terminal = AtDepth(ColorDepth::standard);
  {
    TerminalConsoleView view(slave, terminal);
    HeldOutput held(pty);
    view.Show(screen);
    const EndingSignals signals;
    PollInputWaiter waiter(signals, nullptr, &view);
    std::thread resume([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      held.Release();
    });
    EXPECT_EQ(waiter.WaitForInput(-1, -1, 1.0).event, WaitOutcome::Event::timedOut);
    resume.join();
    EXPECT_EQ(view.pendingDescriptor(), -1);
    const std::string expected = PaintConsole(nullptr, screen, terminal);
    EXPECT_EQ(pty.Receive(expected.size()), expected);
  }
  close(slave);
}

// The operator's terminal hung up (the ssh link dropped): the failed write
// stops the painting for the rest of the run, which carries on without a
// console and leaves nothing for the key wait to watch.
TEST(TerminalConsoleView, PaintingStopsWhenTheTerminalGoesAway) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Before");
  const TerminalCapabilities terminal = AtDepth(ColorDepth::standard);
  {
    TerminalConsoleView view(slave, terminal);
    view.Show(screen);
    const std::string first = PaintConsole(nullptr, screen, terminal);
    EXPECT_EQ(pty.Receive(first.size()), first);
    pty.CloseMaster();
    const double start = MonotonicNow();
    for (const char* text : {" after", " and more"}) {
      screen.WriteText(text);
      view.Show(screen);
      EXPECT_EQ(view.pendingDescriptor(), -1) << "painting goes on to a terminal that is gone";
    }
    EXPECT_LT(MonotonicNow() - start, 0.5);
  }
  close(slave);
}

}  // namespace
}  // namespace zelphoria::testing
