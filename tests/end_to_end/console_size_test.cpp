// The operator's terminal at exactly the console's size, 80 x 25: the last
// screen of a run stays readable with the shell's prompt below it, and a
// terminal made smaller during the run shows a notice until it has grown
// again, while the caller sees nothing of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "door_terminals.h"

namespace zelphoria::testing {
namespace {

constexpr char prompt[] = "board$ ";
constexpr char promptShown[] = "board$";  // a row's text ends at its last glyph

// The rows that show anything, in order.
std::vector<int> ShownRows(const CapturedScreen& screen) {
  std::vector<int> rows;
  for (int row = 1; row <= CapturedScreen::rows; ++row) {
    if (!screen.RowText(row).empty()) rows.push_back(row);
  }
  return rows;
}

class LastScreen : public DoorOnTerminals {
 protected:
  // After the run, the console shows `kept` row for row, nothing scrolled
  // away, and the prompt alone on the first row below everything it shows.
  void ExpectKeptWithThePromptBelow(const CapturedScreen& kept) {
    ASSERT_TRUE(PollUntil([&] { return Console().Contains(promptShown); }, screenSeconds))
        << Console().Text();
    const CapturedScreen after = Console();
    const std::vector<int> shown = ShownRows(kept);
    ASSERT_FALSE(shown.empty());
    for (const int row : shown) {
      EXPECT_EQ(after.RowText(row), kept.RowText(row)) << "row " << row << "\n" << after.Text();
    }
    EXPECT_EQ(after.RowWith(promptShown), shown.back() + 1) << after.Text();
    EXPECT_EQ(after.RowText(shown.back() + 1), promptShown) << "the prompt shares its row";
  }
};

TEST_F(LastScreen, ErrorReportStaysOnTheFirstRowsWithThePromptBelow) {
  node.Write("DORINFO1.DEF", DropFile("COM3"));
  StartDoor(prompt);
  EXPECT_EQ(AwaitExit(), 1);
  const std::string text =
      "Error: write to the caller: no port is open for the drop file's port "
      "\"COM3\"; the supported ports are COM0 (local), COM1 and COM2";
  const CapturedScreen after = Console();
  EXPECT_EQ(after.RowText(1) + after.RowText(2), text) << after.Text();
  EXPECT_EQ(after.RowText(3), promptShown) << after.Text();
  for (int row = 4; row <= CapturedScreen::rows; ++row) EXPECT_EQ(after.RowText(row), "");
}

TEST_F(LastScreen, DropFileMessageStaysAfterTheOperatorsKeyWithThePromptBelow) {
  StartDoor(prompt);
  AwaitConsole("Dorinfo1.def");
  const CapturedScreen message = Console();
  OperatorTypes(" ");
  EXPECT_EQ(AwaitExit(), 0);
  ExpectKeptWithThePromptBelow(message);
  EXPECT_EQ(ShownRows(message), std::vector<int>{1});
}

TEST_F(LastScreen, QuitLeavesTheMenuAndTheFarewellWithThePromptBelow) {
  node.Write("DORINFO1.DEF", DropFile("COM0", "Sam", "Sysop"));
  StartDoor(prompt);
  AwaitConsole("Quit");
  const CapturedScreen menu = Console();
  OperatorTypes("q");
  EXPECT_EQ(AwaitExit(), 0);
  AwaitConsole(promptShown);
  const CapturedScreen farewell = Console();
  const int promptRow = farewell.RowWith(promptShown);
  ASSERT_GT(promptRow, 1);
  EXPECT_EQ(farewell.RowText(promptRow - 1), "Bye...") << farewell.Text();
  for (const int row : ShownRows(menu)) {
    EXPECT_EQ(farewell.RowText(row), menu.RowText(row)) << "row " << row << "\n" << farewell.Text();
  }
  for (int row = promptRow + 1; row <= CapturedScreen::rows; ++row) {
    EXPECT_EQ(farewell.RowText(row), "") << farewell.Text();
  }
}

using SmallTerminal = DoorOnTerminals;

TEST_F(SmallTerminal, ShowsANoticeUntilTheTerminalIsLargeEnoughAndTheCallerSeesNothingOfIt) {
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write("zelpa.dat", AdStoreFile({{}, {}, {}, {}}));
  ConnectCaller();
  StartDoor();
  AwaitBoth("Quit");
  const CapturedScreen menu = Console();
  const CapturedScreen callerMenu = Caller();

  ResizeConsole(70, 20);
  AwaitConsole("Zelphoria needs 80x25; this terminal is 70x20");
  EXPECT_FALSE(Console().Contains("Quit")) << Console().Text();

  ResizeConsole(80, 25);
  AwaitConsole("Quit");
  EXPECT_EQ(Console().Text(), menu.Text());
  EXPECT_EQ(Caller().Text(), callerMenu.Text()) << "the resize reached the caller";

  // The run goes on as before.
  CallerTypes("q");
  EXPECT_EQ(AwaitExit(), 0);
}

}  // namespace
}  // namespace zelphoria::testing
