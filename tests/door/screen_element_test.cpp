#include <gtest/gtest.h>

#include "door/screens/screen_element.h"
#include "fake_host.h"

namespace zelphoria::testing {
namespace {

std::filesystem::path NoDirectory() { return std::filesystem::temp_directory_path(); }

// A footer-like element on the window's last row: the line end scrolls, and
// the row it brings in is blank in the colour in force at the line end, not
// in the colour the element sets after it.
ScreenElement GreyLineThenPlain() {
  ScreenElement element;
  element.WriteIn("\x1b[1;30m", darkGrey, "x")
      .RemoteOnly("\x1b[0m")
      .EndLine()
      .ConsoleOnly(lightGrey);
  return element;
}

TEST(ScreenElement, OneWriteForTheCallerAndTheConsoleStepsInOrder) {
  FakeDoor door(NoDirectory());
  door.channel.MoveCursor(24, 1);
  GreyLineThenPlain().DrawTo(door.channel);

  EXPECT_EQ(door.port->writes, std::vector<std::string>{"\x1b[1;30mx\x1b[0m\n\r"});
  EXPECT_EQ(door.console.cell(23, 1).character, 'x');
  EXPECT_EQ(door.console.cell(23, 1).foreground, darkGrey);
  EXPECT_EQ(door.console.cell(24, 1).foreground, darkGrey);  // scrolled in before the reset
  EXPECT_EQ(door.console.foreground(), lightGrey);
  EXPECT_EQ(door.console.cursorRow(), 24);
}

TEST(ScreenElement, OneSidedStepsStayOnTheirSide) {
  FakeDoor door(NoDirectory());
  ScreenElement()
      .MoveTo(3, 5)
      .WriteIn("\x1b[5;44m", {Blinking(lightGrey), blue}, "_")
      .RemoteOnly("  ")
      .ConsoleEndLine()
      .DrawTo(door.channel);

  EXPECT_EQ(door.port->writes, std::vector<std::string>{"\x1b[3;5H\x1b[5;44m_  \r"});
  EXPECT_EQ(door.console.RowText(3).substr(0, 6), "    _ ");
  EXPECT_TRUE(door.console.cell(3, 5).blink);
  EXPECT_EQ(door.console.cell(3, 5).background, blue);
  EXPECT_FALSE(door.console.cell(3, 6).blink);  // the caller's blanks are not drawn
  EXPECT_EQ(door.console.cursorRow(), 4);
}

TEST(ScreenElement, LocalModeDrawsTheConsoleOnly) {
  FakeDoor door(NoDirectory(), /*localMode=*/true);
  GreyLineThenPlain().DrawTo(door.channel);
  EXPECT_TRUE(door.unusedPort->writes.empty());
  EXPECT_EQ(door.console.cell(1, 1).character, 'x');
}

}  // namespace
}  // namespace zelphoria::testing
