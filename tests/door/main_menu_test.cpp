#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "door/screens/screens.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

const std::string blanks23(23, ' ');

std::vector<std::string> CategoryWrites() {
  std::vector<std::string> writes;
  for (int n = 1; n <= 4; ++n) {
    writes.push_back(blanks23 + std::to_string(n) + "\x1b[1;30m) \x1b[0;36mCategory " +
                     std::to_string(n) + "\x1b[0m\n\r");
  }
  writes.push_back("\n\r");
  return writes;
}

std::vector<std::string> BrowseMenuWrites() {
  std::vector<std::string> writes = {"\x1b[2J\x1b[0;1;34m" + MenuBoardLanguage().line(Text::title) +
                                     "\x1b[0m\x1b[3;1H\r"};
  for (const auto& write : CategoryWrites()) writes.push_back(write);
  writes.push_back(blanks23 + "S\x1b[1;30m) \x1b[0;32mSubmit Ad\x1b[0m\n\r");
  writes.push_back(blanks23 + "R\x1b[1;30m) \x1b[0;32mRemove Ad\x1b[0m\n\r");
  writes.push_back(blanks23 + "Q\x1b[1;30m) \x1b[0;32mQuit\x1b[0m\n\r");
  writes.push_back("\n\n\n\x1b[0m\r");  // the two empty comment lines and the closing line
  return writes;
}

std::vector<std::string> SubmitMenuWrites() {
  std::vector<std::string> writes = {"\x1b[2J\x1b[1;28m" +
                                     MenuBoardLanguage().line(Text::categoryChooserTitle) +
                                     "\x1b[0m\x1b[3;1H\r"};
  for (const auto& write : CategoryWrites()) writes.push_back(write);
  writes.push_back(blanks23 + "Q\x1b[1;30m) \x1b[0;32mQuit\x1b[0m\n\r");
  return writes;
}

class MainMenuTest : public ::testing::Test {
 protected:
  // Runs the menu until the caller quits or the scripted keys run out and
  // the idle limit ends the run.
  void RunMenu() {
    ended = RunMainMenu(screen.context());
    EXPECT_FALSE(screen.keysPending());
  }
  bool EndedByQuit() const {
    return ended == MenuEnd::quit && !writes().empty() && writes().back() == "Bye...\r";
  }
  const std::vector<std::string>& writes() const { return screen.writes(); }
  const ConsoleScreen& console() const { return screen.console(); }

  ScreenDoor screen;
  MenuEnd ended = MenuEnd::idleLimit;
};

TEST_F(MainMenuTest, BrowseMenuReachesTheCallerByteForByte) {
  RunMenu();
  EXPECT_EQ(writes(), BrowseMenuWrites());
  EXPECT_FALSE(EndedByQuit());
}

TEST_F(MainMenuTest, BrowseMenuOnTheConsole) {
  RunMenu();
  EXPECT_EQ(screen.Row(1), MenuBoardLanguage().line(Text::title));
  ExpectColors(console(), 1, 29, 52, lightBlue);
  EXPECT_EQ(screen.Row(2), "");
  for (int n = 1; n <= 4; ++n) {
    const int row = 2 + n;
    EXPECT_EQ(screen.Row(row), blanks23 + std::to_string(n) + ") Category " + std::to_string(n));
    ExpectColors(console(), row, 24, 24, lightGrey);
    ExpectColors(console(), row, 25, 26, darkGrey);
    ExpectColors(console(), row, 27, 36, cyan);
  }
  EXPECT_EQ(screen.Row(7), "");
  const std::string options[] = {"S) Submit Ad", "R) Remove Ad", "Q) Quit"};
  for (int i = 0; i < 3; ++i) {
    const int row = 8 + i;
    EXPECT_EQ(screen.Row(row), blanks23 + options[i]);
    ExpectColors(console(), row, 24, 24, lightGrey);
    ExpectColors(console(), row, 25, 26, darkGrey);
    ExpectColors(console(), row, 27, 26 + static_cast<int>(options[i].size()) - 3, green);
  }
  for (int row = 11; row <= 25; ++row) EXPECT_EQ(screen.Row(row), "") << row;
  EXPECT_EQ(console().cursorRow(), 14);
  EXPECT_EQ(console().cursorColumn(), 1);
  EXPECT_EQ(console().foreground(), lightGrey);
}

TEST_F(MainMenuTest, SubmitModeShowsOnlyTheTitleTheListAndQuit) {
  screen.Press("S");
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0], BrowseMenuWrites());
  EXPECT_EQ(screens[1], SubmitMenuWrites());

  EXPECT_EQ(screen.Row(1), MenuBoardLanguage().line(Text::categoryChooserTitle));
  ExpectColors(console(), 1, 30, 51, lightBlue);
  EXPECT_EQ(screen.Row(6), blanks23 + "4) Category 4");
  EXPECT_EQ(screen.Row(8), blanks23 + "Q) Quit");
  for (int row = 9; row <= 25; ++row) EXPECT_EQ(screen.Row(row), "") << row;
  EXPECT_EQ(console().cursorRow(), 9);
  EXPECT_EQ(console().foreground(), cyan);
}

TEST_F(MainMenuTest, QuitInSubmitModeGoesBackToBrowseAndQuitThereEnds) {
  const double start = screen.door.clock.now;
  for (const char* key : {"s", "q", "s", "Q", "q"}) screen.Press(key);
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_EQ(screens.size(), 5u);
  EXPECT_EQ(screens[1], SubmitMenuWrites());
  EXPECT_EQ(screens[3], SubmitMenuWrites());
  std::vector<std::string> last = BrowseMenuWrites();
  last.push_back("Bye...\r");
  EXPECT_EQ(screens[4], last);
  // Ended by the key, not by the idle limit.
  EXPECT_LT(screen.door.clock.now - start, 1.0);
  EXPECT_EQ(screen.Row(14), "Bye...");
  ExpectColors(console(), 14, 1, 6, lightGrey);
  EXPECT_EQ(console().cursorRow(), 15);
}

TEST_F(MainMenuTest, KeysThatNameNothingAreNotAnswered) {
  screen.context().categories.categoryCount = 3;
  const std::vector<std::string> keys = {
      "4", "5", "9", "0", " ", "x", "\x1b", "\r", "\n", "\xC2", std::string("\0\x3b", 2)};
  for (const auto& key : keys) screen.Press(key);
  RunMenu();
  ScreenDoor reference;
  reference.context().categories.categoryCount = 3;
  EXPECT_THROW(MainMenu(reference.context()), EndOfRun);
  EXPECT_EQ(writes(), reference.door.port->writes);
  EXPECT_EQ(console(), reference.door.console);
}

TEST_F(MainMenuTest, CategoryNumberInBrowseModeShowsTheBoardThenTheMenuAgain) {
  screen.FillCategory(2, 1);
  screen.Press("2");
  screen.Press("x");  // ends the board
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[1].front(),
            "\x1b[2J" + MenuBoardLanguage().line(Text::title) + "\x1b[0m\x1b[3;1H\r");
  EXPECT_EQ(screens[1].at(1), "Advertisements here:\x1b[1;36m 1\n\r");
  EXPECT_EQ(screens[2], BrowseMenuWrites());
}

TEST_F(MainMenuTest, CommentLinesComeAfterTwoEmptyLinesInBrowseModeOnly) {
  screen.context().language.line(Text::firstFreeLine) = "Hello";
  screen.Press("s");
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_EQ(screens.size(), 2u);
  std::vector<std::string> browse = BrowseMenuWrites();
  browse.back() = "\n\n\r";
  browse.push_back("Hello\n\n\n\x1b[0m\r");
  EXPECT_EQ(screens[0], browse);
  std::vector<std::string> submit = SubmitMenuWrites();
  submit.push_back("\n\n\r");
  EXPECT_EQ(screens[1], submit);
  EXPECT_EQ(console().cursorRow(), 11);  // Quit on row 8, then the two empty lines
}

TEST_F(MainMenuTest, CommentLinesOnTheConsole) {
  screen.context().language.line(Text::secondFreeLine) = "Call again";
  RunMenu();
  for (int row = 11; row <= 13; ++row) EXPECT_EQ(screen.Row(row), "") << row;
  EXPECT_EQ(screen.Row(14), "Call again");
  ExpectColors(console(), 14, 1, 10, cyan);
  EXPECT_EQ(console().cursorRow(), 16);
  EXPECT_EQ(console().foreground(), lightGrey);
}

struct LetterCase {
  std::string name;
  std::string submitLine, removeLine, quitLine;  // the letter lines of the three options
  std::string key;
  std::string expected;  // "quit", "submit", "remove" or "ignored"
};

void PrintTo(const LetterCase& c, std::ostream* out) { *out << c.name; }

class MenuLetters : public MainMenuTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(MenuLetters, QuitBeforeRemoveBeforeSubmitBeforeACategory) {
  const LetterCase& c = GetParam();
  LanguageTable& language = screen.context().language;
  language.line(Text::submitLetter) = c.submitLine;
  language.line(Text::removeLetter) = c.removeLine;
  language.line(Text::quitLetter) = c.quitLine;
  screen.Press(c.key);
  if (c.expected == "remove") {
    screen.Type("000\r");  // no such ad
    screen.Press("x");     // its press-any-key line
  }
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_FALSE(screens.empty());
  if (c.expected == "quit") {
    EXPECT_TRUE(EndedByQuit());
    EXPECT_EQ(screens.size(), 1u);
  } else if (c.expected == "submit") {
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[1].front().rfind("\x1b[2J\x1b[1;28m", 0), 0u);
  } else if (c.expected == "remove") {
    ASSERT_GE(screens.size(), 3u);
    EXPECT_EQ(screens.back().front().rfind("\x1b[2J\x1b[0;1;34m", 0), 0u);  // browse again
  } else {
    EXPECT_EQ(screens.size(), 1u);
    EXPECT_FALSE(EndedByQuit());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Letters, MenuLetters,
    ::testing::Values(LetterCase{"QuitWinsOverAll", "Q s", "Q r", "Q q", "q", "quit"},
                      LetterCase{"RemoveWinsOverSubmit", "X s", "X r", "Q q", "x", "remove"},
                      LetterCase{"SubmitWinsOverACategory", "2 s", "R r", "Q q", "2", "submit"},
                      LetterCase{"CapitalKeyForASmallLetter", "b  (letter)", "R r", "Q q", "B",
                                 "submit"},
                      LetterCase{"SmallKeyForACapitalLetter", "S s", "R r", "Q q", "s", "submit"},
                      LetterCase{"CodePageCapitalKey", "\x84 s", "R r", "Q q", "\x8e", "submit"},
                      LetterCase{"EmptyQuitLineHasNoKey", "S s", "R r", "", "q", "ignored"},
                      LetterCase{"OnlyTheFirstByteCounts", "S s", "R r", "Quit", "u", "ignored"}),
    [](const auto& info) { return info.param.name; });

TEST_F(MainMenuTest, LettersAreShownAsTheLanguageFileGivesThem) {
  screen.context().language.line(Text::submitLetter) = "b  (letter for Submit)";
  RunMenu();
  EXPECT_EQ(writes().at(6), blanks23 + "b\x1b[1;30m) \x1b[0;32mSubmit Ad\x1b[0m\n\r");
  EXPECT_EQ(screen.Row(8), blanks23 + "b) Submit Ad");
}

TEST_F(MainMenuTest, RemoveInSubmitModeComesBackInSubmitMode) {
  screen.Press("s");
  screen.Press("R");
  screen.Type("000\r");
  screen.Press("x");
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_GE(screens.size(), 4u);
  EXPECT_EQ(screens.back(), SubmitMenuWrites());
}

TEST_F(MainMenuTest, CategoryNumberInSubmitModeRunsSubmitAdThenBrowse) {
  screen.Press("s");
  screen.Press("1");
  screen.Type("\r\r\r");  // three empty lines: too little text, nothing stored
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_GE(screens.size(), 4u);
  EXPECT_EQ(screens.back(), BrowseMenuWrites());
  EXPECT_EQ(screen.context().ads.category(1).adCount, 0);
}

TEST_F(MainMenuTest, FullCategoryInSubmitModeComesBackInSubmitMode) {
  screen.FillCategory(3, 50);
  screen.Press("s");
  screen.Press("3");
  screen.Press("x");  // the press-any-key line after the full-category message
  RunMenu();
  const auto screens = Screens(writes());
  ASSERT_GE(screens.size(), 4u);
  EXPECT_EQ(screens.back(), SubmitMenuWrites());
}

// Notes how deep the stack is at every key wait, and stops a run whose stack
// has grown far past its first wait before it can overflow.
class StackDepthView {
 public:
  // Kept out of line, so that each call has a frame of its own to measure.
  [[gnu::noinline]] void Show() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (!depths.empty() && depths.front() > here && depths.front() - here > 64 * 1024) {
      throw std::runtime_error("the stack grows with every screen");
    }
    depths.push_back(here);
  }
  std::vector<std::uintptr_t> depths;  // frame addresses: lower is deeper
};

TEST(MainMenuSession, RoundTripsThroughEveryScreenUseConstantStack) {
  ScreenDoor screen(/*localMode=*/true);
  screen.FillCategory(1, 11);
  screen.FillCategory(3, 50);
  StackDepthView view;
  screen.door.view.onShow = [&view] { view.Show(); };
  DoorContext& context = screen.context();

  // A screen that entered the menu again instead of returning to it would
  // deepen the stack by its frames in every round: a few rounds show it.
  constexpr int roundTrips = 12;
  for (int round = 0; round < roundTrips; ++round) {
    screen.Type("1yx");        // board of two pages, then back
    screen.Type("2x");         // an empty board
    screen.Type("3n");         // declined after the first page
    screen.Type("9");          // ignored
    screen.Type("sq");         // submit mode and back
    screen.Type("s1\r\r\r");   // Submit Ad with too little text
    screen.Type("r000\rx");    // Remove Ad of no ad
    screen.Type("sr000\rxq");  // Remove Ad from submit mode
    // An ad submitted and removed again, in every third round.
    if (round % 3 == 0) {
      screen.Type("s2Bike\r\r\ry");
      screen.Type("r201\ryx");
    }
  }
  screen.Press("q");
  EXPECT_EQ(RunMainMenu(context), MenuEnd::quit);
  EXPECT_FALSE(screen.keysPending());
  EXPECT_EQ(screen.Row(screen.door.console.cursorRow() - 1), "Bye...");

  // Every path is taken in the first round; a later wait deeper than all of
  // the first rounds' would mean the stack grows with the session.
  const std::size_t firstRound = view.depths.size() / roundTrips;
  ASSERT_GT(firstRound, 10u);
  const auto deepestEarly =
      *std::min_element(view.depths.begin(), view.depths.begin() + 2 * firstRound);
  const auto deepest = *std::min_element(view.depths.begin(), view.depths.end());
  EXPECT_LE(deepestEarly - deepest, 256u);
}

}  // namespace
}  // namespace zelphoria::testing
