// Whole runs of the built door as a board starts it: a caller's visit from
// the menu to the board and back to the board's software, a first run in an
// empty node directory, a missing drop file, a logon at the console, and
// the idle limit on the real clock.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "default_file_bytes.h"
#include "door_terminals.h"

namespace zelphoria::testing {
namespace {

std::string Runs(std::string_view text, int count) {
  std::string runs;
  for (int i = 0; i < count; ++i) runs += text;
  return runs;
}

const std::string horizontal = "\u2500";

std::vector<std::vector<PostedAd>> TwoAdsInCategory2() {
  const std::string today = TodayAsDoorWritesIt();
  return {{},
          {{"Ann Other", "Piano lessons", "", "Beginners welcome", today},
           {"Sam Sysop", "Board meeting", "Friday at eight", "", today}},
          {},
          {}};
}

using TypicalRun = DoorOnTerminals;

TEST_F(TypicalRun, CallerSubmitsAnAdFindsItOnTheBoardAndQuitsWithTheLineStillUp) {
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  auto categories = TwoAdsInCategory2();
  node.Write("zelpa.dat", AdStoreFile(categories));
  ConnectCaller();
  StartDoor();

  CallerTypesAfter("Quit", "s");
  CallerTypesAfter("Submit Ad - Categories", "2");
  AwaitBoth("Advertisements here: 2");
  const std::string dayBefore = TodayAsDoorWritesIt();
  CallerTypesAfter("Enter your ad", "Mountain bike, 21 gears\rLike new, blue frame\rAsk for Joe\r");
  CallerTypesAfter("Is this what you want", "y");
  AwaitBoth("Remove Ad");
  const std::string dayAfter = TodayAsDoorWritesIt();

  // The whole store, byte for byte: the new ad last in category 2, by the
  // caller, dated today.
  const std::string stored = node.Read("zelpa.dat");
  std::string expected;
  for (const std::string& day : {dayBefore, dayAfter}) {
    auto withAd = categories;
    withAd[1].push_back(
        {"Joe Caller", "Mountain bike, 21 gears", "Like new, blue frame", "Ask for Joe", day});
    expected = AdStoreFile(withAd);
    if (stored == expected) break;
  }
  EXPECT_EQ(stored, expected);

  CallerTypes("2");
  AwaitBoth("Press any key");
  for (CapturedScreen screen : {Console(), Caller()}) {
    EXPECT_EQ(screen.RowText(3), "Advertisements here: 3");
    EXPECT_EQ(screen.RowText(9), "Mountain bike, 21 gears" + std::string(15, ' ') + "\u2502");
    EXPECT_EQ(screen.RowText(12),
              "203" + Runs(horizontal, 25) + "Joe Caller\u2534" + Runs(horizontal, 38));
    EXPECT_EQ(screen.RowText(13), "Press any key to continue...");
  }

  CallerTypesAfter("Press any key", " ");
  CallerTypesAfter("Remove Ad", "q");
  EXPECT_EQ(AwaitExit(), 0);
  AwaitBoth("Bye...");

  // The board takes the caller back on the same line: the door left it
  // up, with no hang-up on close, and bytes still pass both ways.
  const int board = open(line().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(board, 0);
  termios modes{};
  ASSERT_EQ(tcgetattr(board, &modes), 0);
  EXPECT_EQ(modes.c_cflag & HUPCL, 0u) << "closing the line would hang up on the caller";
  const std::string welcome = "\r\nWelcome back to Test BBS\r\n";
  ASSERT_EQ(write(board, welcome.data(), welcome.size()), static_cast<ssize_t>(welcome.size()));
  EXPECT_TRUE(PollUntil([&] { return Caller().Contains("Welcome back to Test BBS"); }, 10.0))
      << Caller().Text();
  CallerTypes("m");
  pollfd watch{board, POLLIN, 0};
  char key = 0;
  EXPECT_EQ(poll(&watch, 1, 10'000), 1);
  EXPECT_EQ(read(board, &key, 1), 1);
  EXPECT_EQ(key, 'm');
  close(board);
}

using FirstRun = DoorOnTerminals;

TEST_F(FirstRun, InAnEmptyNodeDirectoryWritesTheThreeDefaultFilesAndShowsTheDefaultMenu) {
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  ConnectCaller();
  StartDoor();
  AwaitBoth("Quit");

  EXPECT_EQ(node.Read("zelplng.dat"), defaultLanguageBytes);
  EXPECT_EQ(node.Read("zelpc.dat"), defaultCategoryBytes);
  EXPECT_EQ(node.Read("zelpa.dat"), AdStoreFile({{}, {}, {}, {}}));
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"DORINFO1.DEF", "zelpa.dat", "zelpa.dat.lock",
                                                    "zelpc.dat", "zelplng.dat"}));

  const CapturedScreen console = Console();
  const std::vector<std::string> menu = {
      std::string(28, ' ') + "Zelphoria Classified Ads",
      "",
      std::string(23, ' ') + "1) Category 1",
      std::string(23, ' ') + "2) Category 2",
      std::string(23, ' ') + "3) Category 3",
      std::string(23, ' ') + "4) Category 4",
      "",
      std::string(23, ' ') + "S) Submit Ad",
      std::string(23, ' ') + "R) Remove Ad",
      std::string(23, ' ') + "Q) Quit",
  };
  for (int row = 1; row <= CapturedScreen::rows; ++row) {
    const std::string expected = row <= static_cast<int>(menu.size()) ? menu[row - 1] : "";
    EXPECT_EQ(console.RowText(row), expected) << "row " << row;
  }
  EXPECT_EQ(console.cell(1, 29).foreground, lightBlue);
  EXPECT_EQ(console.cell(3, 27).foreground, cyan);
  EXPECT_EQ(console.cell(8, 25).foreground, darkGrey);
  EXPECT_EQ(console.cell(8, 27).foreground, green);
  ExpectScreensAgree(RowPairing::Same());
}

using MissingDropFile = DoorOnTerminals;

// Named on the command line, on a terminal: the path and the reason under
// the message, the same on standard error once the door has ended, a
// status for the board's log, and no file made.
TEST_F(MissingDropFile, NamedOneSaysWhereAndWhyAndLeavesNothingBehind) {
  const std::string path = (node.path() / "nosuch" / "DOOR32.SYS").string();
  doorArguments = {path};
  StartDoor();
  AwaitConsole(path + ": No such file or directory");
  EXPECT_EQ(Console().RowText(1),
            "Error!!! Dorinfo1.def file is not in the directory you ran this from!!!");
  OperatorTypes("x");
  EXPECT_EQ(AwaitExit(), 66);
  AwaitConsole("nosuch/DOOR32.SYS: No such file or directory)");  // wrapped at 80 columns
  EXPECT_EQ(Console().RowText(3).rfind("zelphoria: Error!!! Dorinfo1.def", 0), 0u)
      << Console().Text();
  EXPECT_TRUE(node.Names().empty());
}

TEST_F(MissingDropFile, ShowsItsMessageAndEndsAtTheOperatorsKeyOnly) {
  ConnectCaller();
  StartDoor();
  AwaitConsole("Error!!! Dorinfo1.def file is not in the directory you ran this from!!!");
  EXPECT_EQ(Console().RowText(1),
            "Error!!! Dorinfo1.def file is not in the directory you ran this from!!!");
  EXPECT_TRUE(node.Exists("zelpa.dat")) << "the data files come first";

  // The port is not open: the caller's keys reach nobody, and the door
  // waits without a time limit for the operator.
  CallerTypes("q\r");
  EXPECT_FALSE(PollUntil([&] { return Ended(); }, 1.0));
  OperatorTypes("\x1b[A");  // an extended key will do
  EXPECT_EQ(AwaitExit(), 0);
  EXPECT_TRUE(Caller().Empty()) << Caller().Text();
}

using LocalLogon = DoorOnTerminals;

TEST_F(LocalLogon, Com0RunsOnTheConsoleAloneWithTheOperatorsKeys) {
  node.Write("DORINFO1.DEF", DropFile("COM0", "Sam", "Sysop"));
  node.Write("zelpa.dat", AdStoreFile(TwoAdsInCategory2()));
  ConnectCaller();  // COM1 is wired, but a local logon must not use it
  StartDoor();

  AwaitConsole("Quit");
  OperatorTypes("s");
  AwaitConsole("Submit Ad - Categories");
  OperatorTypes("1");
  AwaitConsole("Enter your ad");
  // The operator's UTF-8 terminal types the code page's letters.
  OperatorTypes("Caf\xc3\xa9 au lait\r\rEvery morning\r");
  AwaitConsole("Is this what you want");
  EXPECT_EQ(Console().RowText(6), "Caf\u00e9 au lait");
  OperatorTypes("y");
  AwaitConsole("Remove Ad");
  EXPECT_NE(node.Read("zelpa.dat").find("Sam Sysop\r\nCaf\x82 au lait\r\n\r\nEvery morning\r\n"),
            std::string::npos);

  // The sysop removes somebody else's ad.
  OperatorTypes("r");
  AwaitConsole("Ad # to remove:");
  OperatorTypes("201\r");
  AwaitConsole("Are you sure");
  OperatorTypes("y");
  AwaitConsole("Ad removed!");
  EXPECT_EQ(node.Read("zelpa.dat").find("Ann Other"), std::string::npos);
  OperatorTypes(" ");
  AwaitConsole("Remove Ad");
  OperatorTypes("q");
  EXPECT_EQ(AwaitExit(), 0);
  AwaitConsole("Bye...");
  EXPECT_TRUE(Caller().Empty()) << "the local logon wrote to the line:\n" << Caller().Text();
}

using IdleLimit = DoorOnTerminals;

TEST_F(IdleLimit, NoKeyForTwoMinutesEndsTheDoorOnTheRealClock) {
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  ConnectCaller();
  StartDoor();
  AwaitBoth("Quit");
  const double menuShown = MonotonicNow();
  EXPECT_FALSE(PollUntil([&] { return Ended(); }, 115.0)) << "ended before its time";
  EXPECT_EQ(AwaitExit(30.0), 0);
  const double waited = MonotonicNow() - menuShown;
  EXPECT_GE(waited, 118.0);
  EXPECT_LE(waited, 130.0);
  EXPECT_FALSE(Caller().Contains("Bye...")) << "the idle limit ends without a word";
  EXPECT_TRUE(Caller().Contains("Quit"));
}

}  // namespace
}  // namespace zelphoria::testing
