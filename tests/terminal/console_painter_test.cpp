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

#include "base/cp437.h"
#include "base/unique_fd.h"
#include "mini_terminal.h"
#include "platform/ending_signals.h"
#include "platform/input_waiter.h"
#include "platform/terminal_console_view.h"
#include "pseudo_terminal.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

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

}  // namespace
}  // namespace zelphoria::testing
