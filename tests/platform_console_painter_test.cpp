#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "console_screen.h"
#include "platform/console_painter.h"
#include "platform/cp437.h"
#include "pseudo_terminal.h"

namespace zelphoria::testing {
namespace {

// A terminal wider and taller than the console, enough of one to replay the
// painter's bytes: cursor moves, clearing, colours (both depths), UTF-8.
class MiniTerminal {
 public:
  static constexpr int rows = 30;
  static constexpr int columns = 100;

  struct Cell {
    char32_t character = U' ';
    int foreground = -1;  // -1: the terminal's default
    int background = -1;
    bool blink = false;
  };

  // Returns how many glyphs the bytes printed.
  int Feed(std::string_view bytes) {
    int glyphs = 0;
    while (!bytes.empty()) {
      const auto byte = static_cast<unsigned char>(bytes[0]);
      if (byte == 0x1b) {
        bytes = Control(bytes);
      } else if (byte == '\r') {
        column_ = 1;
        bytes.remove_prefix(1);
      } else if (byte == '\n') {
        ++row_;
        bytes.remove_prefix(1);
      } else if (byte < 0x20 || byte == 0x7f) {
        ADD_FAILURE() << "a control byte reached the terminal: " << int(byte);
        bytes.remove_prefix(1);
      } else {
        const Utf8Char next = DecodeUtf8(bytes);
        if (next.length == 0) {
          ADD_FAILURE() << "UTF-8 cut short";
          return glyphs;
        }
        Print(next.character);
        ++glyphs;
        bytes.remove_prefix(next.length);
      }
    }
    return glyphs;
  }

  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns + column - 1)];
  }
  int row() const { return row_; }
  int column() const { return column_; }

 private:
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

  void Apply(char command, const std::vector<int>& p) {
    switch (command) {
      case 'H':
        row_ = p.empty() ? 1 : p[0];
        column_ = p.size() < 2 ? 1 : p[1];
        pendingWrap_ = false;
        break;
      case 'J':
        EXPECT_EQ(p, std::vector<int>{2});
        for (Cell& cell : cells_) cell = Cell{U' ', -1, pen_.background, false};
        break;
      case 'm':
        Graphics(p.empty() ? std::vector<int>{0} : p);
        break;
      default:
        ADD_FAILURE() << "unexpected command " << command;
    }
  }

  void Graphics(const std::vector<int>& p) {
    // ANSI numbers colours red-first, the PC blue-first.
    static constexpr std::array<int, 8> pcColor = {0, 4, 2, 6, 1, 5, 3, 7};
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
      ++row_;
      pendingWrap_ = false;
    }
    if (row_ < 1 || row_ > rows || column_ < 1 || column_ > columns) {
      ADD_FAILURE() << "printing outside the terminal";
      return;
    }
    cells_[static_cast<std::size_t>((row_ - 1) * columns + column_ - 1)] =
        Cell{character, pen_.foreground, pen_.background, pen_.blink};
    if (column_ == columns) {
      pendingWrap_ = true;
    } else {
      ++column_;
    }
  }

  std::array<Cell, rows * columns> cells_{};
  Cell pen_;
  int row_ = 1;
  int column_ = 1;
  bool pendingWrap_ = false;
};

void ExpectShows(const MiniTerminal& terminal, const ConsoleScreen& screen) {
  for (int row = 1; row <= MiniTerminal::rows; ++row) {
    for (int column = 1; column <= MiniTerminal::columns; ++column) {
      const MiniTerminal::Cell& shown = terminal.at(row, column);
      if (row > ConsoleScreen::rows || column > ConsoleScreen::columns) {
        ASSERT_EQ(shown.character, U' ')
            << "painted outside the screen at " << row << "," << column;
        continue;
      }
      const ConsoleCell& cell = screen.cell(row, column);
      ASSERT_EQ(shown.character, Cp437ToUnicode(cell.character)) << row << "," << column;
      ASSERT_EQ(shown.foreground, cell.foreground) << row << "," << column;
      ASSERT_EQ(shown.background, cell.background) << row << "," << column;
      ASSERT_EQ(shown.blink, cell.blink) << row << "," << column;
    }
  }
  EXPECT_EQ(terminal.row(), screen.cursorRow());
  EXPECT_EQ(terminal.column(), screen.cursorColumn());
}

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
  const std::string bytes = PaintConsole(nullptr, screen, GetParam());
  EXPECT_EQ(bytes.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u);
  EXPECT_EQ(terminal.Feed(bytes), ConsoleScreen::rows * ConsoleScreen::columns);
  ExpectShows(terminal, screen);
}

TEST_P(PaintConsoleAtDepth, RepaintPrintsOnlyTheChangedCells) {
  const ConsoleScreen first = EveryByteAndColour();
  ConsoleScreen second = first;
  second.MoveCursor(3, 80);  // the last column, then the first of the next row
  second.SetColor(14, 1);
  second.WriteText("AB");
  second.MoveCursor(25, 80);
  second.WriteText("\xdb");
  second.MoveCursor(4, 20);  // the same byte and colours, blinking now
  ASSERT_FALSE(first.cell(4, 20).blink);
  second.SetColor(first.cell(4, 20).foreground + 16, first.cell(4, 20).background);
  second.WriteText(std::string(1, static_cast<char>(first.cell(4, 20).character)));
  second.MoveCursor(20, 1);

  MiniTerminal terminal;
  terminal.Feed(PaintConsole(nullptr, first, GetParam()));
  EXPECT_EQ(terminal.Feed(PaintConsole(&first, second, GetParam())), 4);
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
  EXPECT_EQ(PaintConsole(&first, second, c.depth), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Colours, PaintOneCell,
    ::testing::Values(OneCellCase{ColorDepth::standard, 30, 1, "\x1b[5;10H\x1b[0;93;44;5m\u263A"},
                      OneCellCase{ColorDepth::standard, 6, 4, "\x1b[5;10H\x1b[0;33;41m\u263A"},
                      OneCellCase{ColorDepth::standard, 8, 7, "\x1b[5;10H\x1b[0;90;47m\u263A"},
                      OneCellCase{ColorDepth::trueColor, 30, 1,
                                  "\x1b[5;10H\x1b[0;38;2;255;255;85;48;2;0;0;170;5m\u263A"},
                      OneCellCase{ColorDepth::trueColor, 6, 0,
                                  "\x1b[5;10H\x1b[0;38;2;170;85;0;48;2;0;0;0m\u263A"}));

// Typing a key in a field: a short run of unchanged cells between two
// changes costs less printed again than jumped over.
TEST(PaintConsole, ShortUnchangedGapIsPrintedAgainInsteadOfMovedOver) {
  ConsoleScreen first;
  first.SetColor(15, 1);
  first.MoveCursor(6, 1);
  first.WriteText(std::string(38, ' '));
  ConsoleScreen second = first;
  second.MoveCursor(6, 5);
  second.WriteText("a");
  second.MoveCursor(6, 8);
  second.WriteText("b");
  EXPECT_EQ(PaintConsole(&first, second, ColorDepth::standard), "\x1b[6;5H\x1b[0;97;44ma  b");
}

TEST(PaintConsole, UnchangedScreenPaintsNothingButTheCursor) {
  ConsoleScreen screen = EveryByteAndColour();
  EXPECT_EQ(PaintConsole(&screen, screen, ColorDepth::standard), "");
  const ConsoleScreen before = screen;
  screen.MoveCursor(2, 3);
  EXPECT_EQ(PaintConsole(&before, screen, ColorDepth::standard), "\x1b[2;3H");
}

TEST(FinishConsole, ResetsAttributesAndLeavesTheCursorBelowTheScreen) {
  MiniTerminal terminal;
  terminal.Feed("\x1b[0;31;44;5m" + FinishConsole());
  EXPECT_EQ(terminal.row(), ConsoleScreen::rows + 1);
  EXPECT_EQ(terminal.column(), 1);
  EXPECT_EQ(FinishConsole().rfind("\x1b[0m", 0), 0u);
}

TEST(TerminalConsoleView, PaintsNothingWhenTheOutputIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    TerminalConsoleView view(pipeEnds[1], ColorDepth::standard);
    view.Show(EveryByteAndColour());
  }
  close(pipeEnds[1]);
  char byte;
  EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0);
  close(pipeEnds[0]);
}

TEST(TerminalConsoleView, PaintsChangesOnlyAndFinishesBelowTheScreen) {
  PseudoTerminal pty;
  const int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    // The terminal's own output processing would add CRs; this one has none.
    termios settings{};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
  }
  ConsoleScreen screen;
  screen.WriteText("Hi");
  const std::string full = PaintConsole(nullptr, screen, ColorDepth::standard);
  {
    TerminalConsoleView view(slave, ColorDepth::standard);
    view.Show(screen);
    EXPECT_EQ(pty.Receive(full.size()), full);
    view.Show(screen);
    EXPECT_EQ(pty.Receive(1, 0.1), "");
  }
  EXPECT_EQ(pty.Receive(FinishConsole().size()), FinishConsole());
  close(slave);
}

}  // namespace
}  // namespace zelphoria::testing
