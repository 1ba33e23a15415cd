/*
 * Drives SubmitAd with keys queued before the call, then checks three results: the writes sent to
 * the caller, the cells drawn on the console, and the ad in memory and in zelpa.dat. The path
 * under test is header, three text lines, an amount check, the yes/no question and the save, with
 * the returned MenuMode telling the menu where to go next. Parameterised tables cover the amount
 * check and the answer keys. The last test runs the whole MainMenu instead, over a channel with a
 * real signal wait, to show that a signal cannot cut a save short.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "door/screens/screens.h"
#include "platform/clock.h"
#include "platform/ending_signals.h"
#include "platform/input_waiter.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

// Compared with both the bytes sent and the console row, so the two sides must carry the same 77
// bytes.
const std::string rule77(77, '\xc4');
const std::string question = "Is this what you want to add(Y/n)?";

// One Enter ends each text line and y answers the question. Leading blanks survive, but double
// quotes are stored as single ones: "fast" becomes 'fast'.
TEST(SubmitAd, StoresTheAdWithTheCallersNameAndTodayAndSavesAtOnce) {
  ScreenDoor screen;
  screen.door.clock.today = "02-29-2028";
  screen.Type("Bike for sale\r  red, \"fast\"\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 2), MenuMode::browse);

  const AdCategory& category = screen.context().ads.category(2);
  ASSERT_EQ(category.adCount, 1);
  const Ad& ad = category.slot(1);
  EXPECT_EQ(ad.author(), "Ann Caller");
  EXPECT_EQ(ad.textLine(1), "Bike for sale");
  EXPECT_EQ(ad.textLine(2), "  red, 'fast'");
  EXPECT_EQ(ad.textLine(3), "");
  EXPECT_EQ(ad.postingDate(), "02-29-2028");
  // The whole file is compared, so the other three categories must be written too, as empty ones.
  EXPECT_EQ(
      screen.StoreFile(),
      AdStoreFile(
          {{}, {{"Ann Caller", "Bike for sale", "  red, 'fast'", "", "02-29-2028"}}, {}, {}}));
}

TEST(SubmitAd, HeaderShowsTheCountAndTheRuleOnBothSides) {
  ScreenDoor screen;
  for (int n = 1; n <= 7; ++n) screen.AddAd(3, MakeAd("Bo Other", "ad"));
  // Three empty lines are dropped without a question, so no answer key is needed here.
  screen.Type("\r\r\r");
  SubmitAd(screen.context(), 3);

  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), 6u);
  EXPECT_EQ(writes[0], "\x1b[2J\x1b[1;34m" + std::string(35, ' ') + "Submit Ad\x1b[0m\x1b[3;1H\r");
  // The rule's colour is set at the end of this write, after the line end, so the count line keeps
  // its own colours and the rule below comes out dark grey.
  EXPECT_EQ(writes[1], "Advertisements here:\x1b[1;36m 7\n\x1b[1;30m\r");
  EXPECT_EQ(writes[2], rule77 + "\n\r");
  EXPECT_EQ(writes[3], "\x1b[0m\r");
  EXPECT_EQ(writes[4], "Enter your ad (3 lines) now.\n\r");
  // Only the cursor move to row 6 is compared; what follows in this write belongs to the line
  // entry.
  EXPECT_EQ(writes[5].substr(0, 6), "\x1b[6;1H");

  const ConsoleScreen& console = screen.console();
  EXPECT_EQ(screen.Row(1), std::string(35, ' ') + "Submit Ad");
  EXPECT_EQ(console.cell(1, 36).foreground, lightBlue);
  EXPECT_EQ(screen.Row(3), "Advertisements here: 7");
  EXPECT_EQ(console.cell(3, 1).foreground, lightGrey);
  // The label fills columns 1 to 20. The colour changes before the blank, so column 21 is already
  // cyan although the digit stands in column 22.
  EXPECT_EQ(console.cell(3, 21).foreground, lightCyan);
  EXPECT_EQ(console.cell(3, 22).foreground, lightCyan);
  EXPECT_EQ(screen.Row(4), rule77);
  EXPECT_EQ(console.cell(4, 77).foreground, darkGrey);
  EXPECT_EQ(screen.Row(5), "Enter your ad (3 lines) now.");
  EXPECT_EQ(console.cell(5, 1).foreground, lightGrey);
}

// The flag offered tells whether the question is expected. Without it the ad must vanish with
// nothing stored.
struct AmountCase {
  const char* name;
  std::array<std::string, 3> lines;
  bool offered;
};

class SubmitAdAmount : public ::testing::TestWithParam<AmountCase> {};

// The count is the sum over the three lines, each without the blanks at both its ends: "  ab  ", "
// " and " c" give 2 + 0 + 1 = 3, so the ad is dropped.
TEST_P(SubmitAdAmount, FewerThanFourCharactersWithoutEndBlanksAreDroppedSilently) {
  const AmountCase& amount = GetParam();
  ScreenDoor screen;
  for (const auto& line : amount.lines) screen.Type(line + "\r");
  // Typed for the dropped cases too, to show that a waiting y stores nothing when no question is
  // asked.
  screen.Type("y");
  SubmitAd(screen.context(), 1);

  EXPECT_EQ(CountWrites(screen.writes(), question + "\n\r") > 0, amount.offered);
  const AdCategory& category = screen.context().ads.category(1);
  if (amount.offered) {
    ASSERT_EQ(category.adCount, 1);
    for (int n = 1; n <= 3; ++n) {
      // The lines are stored as typed: the end blanks left out of the count are still kept in the
      // ad.
      EXPECT_EQ(category.slot(1).textLine(n), amount.lines[static_cast<std::size_t>(n - 1)]);
    }
  } else {
    EXPECT_EQ(category.adCount, 0);
    EXPECT_EQ(screen.writes().back(), "\x1b[0m\r");  // the entry's reset, nothing after it
    EXPECT_FALSE(screen.directory.Exists("zelpa.dat"));
  }
}

// Generic so that both tables can use it. GoogleTest needs these names unique within a table and
// made of letters and digits.
const auto caseName = [](const auto& info) { return std::string(info.param.name); };

INSTANTIATE_TEST_SUITE_P(
    Lines, SubmitAdAmount,
    ::testing::Values(AmountCase{"ThreeCharacters", {"ab", "", "c"}, false},
                      AmountCase{"FourCharacters", {"ab", "", "cd"}, true},
                      AmountCase{"NothingTyped", {"", "", ""}, false},
                      AmountCase{"EndBlanksDoNotCount", {"  ab  ", "    ", " c"}, false},
                      AmountCase{"EndBlanksAreStored", {"  x ", "ab", "c "}, true},
                      AmountCase{"InnerBlanksCount", {"a  b", "", ""}, true}),
    caseName);

// The two lines are whole language file lines, of which only the first character serves as the
// answer letter; the rest is a remark.
struct AnswerCase {
  const char* name;
  std::string keys;
  std::string yesLine;
  std::string noLine;
  bool stored;
};

class SubmitAdAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The order matters when a translation gives both answers the same letter: s then declines, so
// nothing is stored by mistake.
TEST_P(SubmitAdAnswer, NoIsTestedFirstThenYesOrEnterStoresAndOtherKeysAreIgnored) {
  const AnswerCase& answer = GetParam();
  ScreenDoor screen;
  screen.context().language.line(Text::yesLetter) = answer.yesLine;
  screen.context().language.line(Text::noLetter) = answer.noLine;
  screen.Type("Good ad\r\r\r" + answer.keys);
  EXPECT_EQ(SubmitAd(screen.context(), 4), MenuMode::browse);

  EXPECT_EQ(screen.context().ads.category(4).adCount, answer.stored ? 1 : 0);
  EXPECT_EQ(screen.directory.Exists("zelpa.dat"), answer.stored);
  // Refused keys get no echo: the question is the last thing sent.
  EXPECT_EQ(screen.writes().back(), question + "\n\r");
}

const std::string yesLine = "Y  (letter for Yes)";
const std::string noLine = "N  (letter for No)";

// Letters match in either case. In "x\x1b\nq y" the five keys before y are ignored, line feed
// included, as only \r counts as Enter. An empty yes line matches no letter, so y is ignored there
// and Enter is the one way to accept.
INSTANTIATE_TEST_SUITE_P(
    Keys, SubmitAdAnswer,
    ::testing::Values(AnswerCase{"CapitalY", "Y", yesLine, noLine, true},
                      AnswerCase{"SmallY", "y", yesLine, noLine, true},
                      AnswerCase{"Enter", "\r", yesLine, noLine, true},
                      AnswerCase{"CapitalN", "N", yesLine, noLine, false},
                      AnswerCase{"SmallN", "n", yesLine, noLine, false},
                      AnswerCase{"OtherKeysIgnored", "x\x1b\nq y", yesLine, noLine, true},
                      AnswerCase{"TranslatedYes", "j", "J  (Ja)", "N  (Nein)", true},
                      AnswerCase{"EmptyYesLineTakesNoLetter", "yN", "", noLine, false},
                      AnswerCase{"EmptyYesLineLeavesEnter", "y\r", "", noLine, true},
                      AnswerCase{"SameLetterIsNo", "s", "S  (Si)", "s  (same)", false}),
    caseName);

TEST(SubmitAd, TheQuestionFollowsTheFieldsOnBothSides) {
  ScreenDoor screen;
  // No Enter follows the 38 z's: a full line ends by itself, and n is already the answer to the
  // question.
  screen.Type("abcd\r\r" + std::string(38, 'z') + "n");
  SubmitAd(screen.context(), 1);
  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[writes.size() - 3], "\x1b[0m\r");
  EXPECT_EQ(writes[writes.size() - 2], "\n\r");
  EXPECT_EQ(writes.back(), question + "\n\r");
  // The full third line leaves the console cursor a row lower.
  EXPECT_EQ(screen.Row(10), question);
}

// Slots count from 1, so the new ad lands in slot 50, the last one. The first three Enters end the
// lines and the fourth accepts.
TEST(SubmitAd, FortyNineAdsTakeSlotFifty) {
  ScreenDoor screen;
  for (int n = 1; n <= 49; ++n) screen.AddAd(2, MakeAd("Bo Other", "ad " + std::to_string(n)));
  screen.Type("The last one\r\r\r\r");
  EXPECT_EQ(SubmitAd(screen.context(), 2), MenuMode::browse);
  const AdCategory& category = screen.context().ads.category(2);
  ASSERT_EQ(category.adCount, 50);
  EXPECT_EQ(category.slot(50).textLine(1), "The last one");
  EXPECT_EQ(category.slot(50).author(), "Ann Caller");
  EXPECT_EQ(category.slot(49).textLine(1), "ad 49");
  EXPECT_NE(screen.StoreFile().find(RecordHeader(2, 50)), std::string::npos);
}

// The category is checked before any text is asked for: the message takes the place of the entry
// prompt as the fifth write, and nothing is saved.
TEST(SubmitAd, AFullCategoryShowsTheMessageAndReturnsToSubmitMode) {
  ScreenDoor screen;
  for (int n = 1; n <= 50; ++n) screen.AddAd(1, MakeAd("Bo Other", "ad"));
  screen.Type("x");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::submit);

  EXPECT_EQ(screen.context().ads.category(1).adCount, 50);
  EXPECT_FALSE(screen.directory.Exists("zelpa.dat"));
  const auto& writes = screen.writes();
  ASSERT_EQ(writes.size(), 7u);
  EXPECT_EQ(writes[1], "Advertisements here:\x1b[1;36m 50\n\x1b[1;30m\r");
  EXPECT_EQ(writes[4], "Sorry, no space left.  Try another category or contact Sysop.\n\r");
  EXPECT_EQ(writes[5], "\x1b[36mPress any key to continue...\n\r");
  EXPECT_EQ(writes[6], "\x1b[0m\r");
  EXPECT_EQ(screen.Row(5), "Sorry, no space left.  Try another category or contact Sysop.");
  EXPECT_EQ(screen.console().cell(5, 1).foreground, lightGrey);
  EXPECT_EQ(screen.Row(6), "Press any key to continue...");
  EXPECT_EQ(screen.console().cell(6, 1).foreground, cyan);
  EXPECT_EQ(screen.console().foreground(), lightGrey);
  EXPECT_FALSE(screen.door.port->nextArrival().has_value());  // the key was taken
}

// The date of a new ad is read just before its save; this clock sends
// SIGTERM to the door at that moment.
class SignallingClock : public Clock {
 public:
  // Real time, since the wait it is used with is a real poll().
  double MonotonicSeconds() override { return MonotonicNow(); }
  std::string Today() override {
    raise(SIGTERM);
    return "06-15-2026";
  }
};

// The fake machine with the real wait: poll() on the signals that end the
// run, and on nothing else.
class SignalWaitingMachine : public FakeMachine {
 public:
  SignalWaitingMachine(FakeClock& clock, const EndingSignals& signals)
      : FakeMachine(clock), waiter_(signals) {}
  // poll() skips negative descriptors, so neither the keyboard nor the line can end this wait,
  // only a signal or the timeout.
  WaitOutcome WaitForInput(bool, double timeoutSeconds) override {
    return waiter_.WaitForInput(-1, -1, timeoutSeconds);
  }

 private:
  PollInputWaiter waiter_;
};

// Signals that end the run are taken only at a wait, so one that comes
// while an ad is stored ends the run after the save, at the menu's wait.
TEST(SubmitAd, SignalDuringTheSaveEndsTheRunOnlyOnceTheAdIsSaved) {
  ScreenDoor screen(/*localMode=*/true);
  // Must exist before the clock raises SIGTERM, whose default action would end the test process
  // itself.
  const EndingSignals signals;
  FakeClock keyClock;
  SignalWaitingMachine machine(keyClock, signals);
  // From the menu, s chooses Submit Ad and 1 the category; the text, three Enters and y follow.
  for (const char key : std::string("s1Signalled ad\r\r\ry")) {
    machine.keyboard.Type(std::string(1, key));  // all there at once
  }
  machine.keyboard.HangUp();  // nothing to wait on but the signal
  SignallingClock clock;
  TerminalChannel channel(screen.door.console, machine, clock);
  channel.AttachCaller(true, std::nullopt, "COM0");
  // The context gets the signalling clock, so the date lookup for the new ad is what raises the
  // signal.
  DoorContext context = screen.ContextOn(channel, clock);

  try {
    MainMenu(context);
    ADD_FAILURE() << "the menu ended without the signal";
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.exitStatus, 128 + SIGTERM);
  }
  // With no key left over, the run ended after the answer was taken, not during the entry.
  EXPECT_EQ(machine.keyboard.pending(), 0u);
  // The date comes from the same call that raised the signal, so finding it in the file proves
  // that the save ran to its end afterwards.
  EXPECT_EQ(screen.StoreFile(),
            AdStoreFile({{{"Ann Caller", "Signalled ad", "", "", "06-15-2026"}}, {}, {}, {}}));
}

}  // namespace
}  // namespace zelphoria::testing
