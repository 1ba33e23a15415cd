/*
 * Pins down how ConsoleScreen moves its cursor and scrolls: a full row does not advance past the
 * row below it, rows 1 to 24 scroll while row 25 stays, and control bytes are stored as glyphs.
 */
#include "terminal/console_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace zelphoria::testing {
namespace {

TEST(ConsoleScreen, EightyBytesThenEndLineTakeOneRow) {
  ConsoleScreen screen;
  screen.WriteText(std::string(80, 'x'));
  screen.EndLine();
  EXPECT_EQ(screen.cursorRow(), 2);
  // From row 2, 80 bytes fill that row and the 81st lands at row 3, column 1.
  screen.WriteText(std::string(81, 'y'));
  EXPECT_EQ(screen.cursorRow(), 3);
  EXPECT_EQ(screen.cell(3, 1).character, 'y');
}

TEST(ConsoleScreen, ScrollsRowsOneTo24AndKeepsRow25) {
  ConsoleScreen screen;
  screen.MoveCursor(25, 1);
  screen.WriteText("status");
  screen.MoveCursor(1, 1);
  screen.WriteText("top");
  screen.MoveCursor(24, 1);
  screen.WriteText("bottom");
  screen.EndLine();
  EXPECT_EQ(screen.RowText(23).substr(0, 6), "bottom");
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(screen.RowText(25).substr(0, 6), "status");
  // The scroll moved the blank row 2 up here, so "top" is gone.
  EXPECT_EQ(screen.RowText(1).substr(0, 3), "   ");
  EXPECT_EQ(screen.cursorRow(), 24);
}

TEST(ConsoleScreen, ControlBytesAreCharacters) {
  ConsoleScreen screen;
  screen.SetColor(Blinking(lightGrey), blue);
  screen.WriteText("\r\n\x1b");
  EXPECT_EQ(screen.cell(1, 1).character, '\r');
  EXPECT_EQ(screen.cell(1, 3).character, 0x1b);
  EXPECT_EQ(screen.cell(1, 3).foreground, lightGrey);
  EXPECT_TRUE(screen.cell(1, 3).blink);
  EXPECT_EQ(screen.cell(1, 3).background, blue);
  EXPECT_EQ(screen.cursorColumn(), 4);
}

}  // namespace
}  // namespace zelphoria::testing
