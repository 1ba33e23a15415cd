#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "data/ad_store_file.h"
#include "data/store_lock.h"
#include "door/screens/screens.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

const std::string rule38(38, '\xc4');
const std::string question = "Are you sure you would like to remove this ad? (y/n)";
const std::string pressAnyKey = "Press any key to continue...";

// The write that redraws the number field on row 3: a blinking underscore on blue at the cursor,
// then plain blue blanks for the cells to its right. The field has three cells, so with the
// default prompt column 17 takes two blanks, 18 takes one and 19 none.
std::string FieldCursor(int column, const std::string& blanks) {
  return "\x1b[3;" + std::to_string(column) + "H\x1b[5;44m_\x1b[0;44m" + blanks + "\r";
}

// Every text line carries the number, so an ad can still be recognised after a removal has moved
// it to another slot. The default author is the caller, which lets the ownership check pass.
PostedAd NumberedAd(int number, const std::string& author = ScreenDoor::callerName) {
  const std::string text = std::to_string(number);
  return {author, "ad " + text, "second " + text, "third " + text, "12-01-2026"};
}

// A caller with five own ads in category 2 and three of someone else's in
// category 3.
void AddFixtureAds(ScreenDoor& screen) {
  // Ads fill the slots in the order they are added, so the text "ad 203" sits in slot 3 and
  // matches the number the caller types.
  for (int n = 1; n <= 5; ++n) screen.AddAd(2, MakeAd(NumberedAd(200 + n)));
  for (int n = 1; n <= 3; ++n) screen.AddAd(3, MakeAd(NumberedAd(300 + n, "Bo Other")));
}

// Removal fills the gap with the last ad instead of shifting the rest, so the order becomes 201,
// 202, 205, 204. Ad 205 is reached as 203 from then on.
TEST(RemoveAd, RemovingAd203OfFiveMovesAd205IntoItsSlotAndRewritesTheFile) {
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.Type("203\ryk");
  RemoveAdScreen(screen.context());

  const AdCategory& category = screen.context().ads.category(2);
  ASSERT_EQ(category.adCount, 4);
  EXPECT_EQ(category.slot(3).textLine(1), "ad 205");
  EXPECT_EQ(category.slot(4).textLine(1), "ad 204");
  // The slot the last ad moved out of must be cleared, or the ad would exist twice.
  EXPECT_TRUE(category.slot(5).empty());
  // The whole file is compared: the untouched category 3 and the empty categories 1 and 4 have to
  // survive the rewrite too.
  EXPECT_EQ(screen.StoreFile(),
            AdStoreFile({{},
                         {NumberedAd(201), NumberedAd(202), NumberedAd(205), NumberedAd(204)},
                         {NumberedAd(301, "Bo Other"), NumberedAd(302, "Bo Other"),
                          NumberedAd(303, "Bo Other")},
                         {}}));

  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), 3u);
  // The message overwrites the question on row 10. Its 11 characters and 53 blanks cover 64
  // columns, enough to wipe the 52-character question.
  EXPECT_EQ(writes[writes.size() - 3], "\x1b[10;1HAd removed!" + std::string(53, ' ') + "\n\r");
  EXPECT_EQ(writes[writes.size() - 2], "\x1b[0;36m" + pressAnyKey + "\n\r");
  EXPECT_EQ(writes.back(), "\x1b[0m\r");
  // 11 and 69 make the full 80 columns, so this also proves that nothing of the question is left.
  EXPECT_EQ(screen.console().RowText(10), "Ad removed!" + std::string(69, ' '));
  EXPECT_EQ(screen.Row(11), pressAnyKey);
  EXPECT_EQ(screen.console().cell(11, 1).foreground, cyan);
  EXPECT_EQ(screen.console().foreground(), lightGrey);
  EXPECT_EQ(screen.console().background(), black);
}

struct AnswerRowCase {
  const char* name;
  std::string adRemoved;  // the language file's answer
  bool busy;              // the store's lock does not come
  std::string callerRow;  // what the caller gets on the question's row
};

void PrintTo(const AnswerRowCase& answer, std::ostream* out) { *out << answer.name; }

class RemovalAnswerRow : public ::testing::TestWithParam<AnswerRowCase> {};

// The language file's answers get the same blanks whatever their length (46
// on the console, 53 for the caller), even where that runs past the row;
// the busy line, which is not one of them, keeps to its row.
TEST_P(RemovalAnswerRow, CoversTheQuestionWithTheBlanksOfItsKind) {
  const AnswerRowCase& answer = GetParam();
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.context().language.line(Text::adRemoved) = answer.adRemoved;
  screen.context().lockWaitSeconds = 0.05;
  std::optional<StoreLock> otherProgram;
  if (answer.busy)
    otherProgram.emplace(SystemFiles(), screen.directory.path() / adStoreFileName, 1.0);
  screen.Type("203\ryk");
  RemoveAdScreen(screen.context());

  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[writes.size() - 3], "\x1b[10;1H" + answer.callerRow + "\n\r");
  EXPECT_EQ(screen.context().ads.category(2).adCount, answer.busy ? 5 : 4);
}

const std::string wholeRow = "Die Anzeige wurde entfernt." + std::string(53, '!');
const std::string busyLine = "Sorry, the ads are busy and nothing was changed.  Please try again.";

INSTANTIATE_TEST_SUITE_P(
    Answers, RemovalAnswerRow,
    ::testing::Values(
        AnswerRowCase{"TwentySevenCharacters", std::string(27, 'r'), false,
                      std::string(27, 'r') + std::string(53, ' ')},
        AnswerRowCase{"TwentyEightCharacters", std::string(28, 'r'), false,
                      std::string(28, 'r') + std::string(53, ' ')},
        AnswerRowCase{"ATranslationOfAWholeRow", wholeRow, false, wholeRow + std::string(53, ' ')},
        AnswerRowCase{"TheBusyLine", "Ad removed!", true, busyLine + std::string(13, ' ')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RemoveAd, ShowsTheAdWithItsRuleAndAuthorLineThenAsks) {
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.Type("202\rnk");
  RemoveAdScreen(screen.context());

  const auto& writes = screen.writes();
  // This write closes the number field. Comparing from here on leaves the title and the field's
  // echo to other tests.
  const auto decoded = std::find(writes.begin(), writes.end(), "\x1b[4;1H\x1b[0m\r");
  ASSERT_NE(decoded, writes.end());
  const std::vector<std::string> expected = {
      "\x1b[4;1H\x1b[0m\r",
      "\x1b[1;30m\r",
      rule38 + "\n\r",
      "\x1b[0m\r",
      "ad 202\n\r",
      "second 202\n\r",
      "third 202\n\r",
      "\x1b[1;30m\r",
      std::string(28, '\xc4') + "\x1b[1;34mAnn Caller\x1b[0;37m\r",
      "\n\r",
      "\n\r",
      question + "\n\r",
      "\x1b[0;36m" + pressAnyKey + "\n\r",
      "\x1b[0m\r",
  };
  EXPECT_EQ(std::vector<std::string>(decoded, writes.end()), expected);

  const ConsoleScreen& console = screen.console();
  EXPECT_EQ(screen.Row(1), std::string(35, ' ') + "Remove Ads");
  EXPECT_EQ(console.cell(1, 36).foreground, lightBlue);
  EXPECT_EQ(screen.Row(3), "Ad # to remove: 202");
  EXPECT_EQ(screen.Row(4), rule38);
  EXPECT_EQ(console.cell(4, 1).foreground, darkGrey);
  EXPECT_EQ(console.cell(4, 1).background, black);
  EXPECT_EQ(screen.Row(5), "ad 202");
  EXPECT_EQ(screen.Row(7), "third 202");
  EXPECT_EQ(console.cell(5, 1).foreground, lightGrey);
  EXPECT_EQ(screen.Row(8), std::string(28, '\xc4') + "Ann Caller");
  // Columns 28 and 29 are the last rule cell and the first letter of the name, where the colour
  // has to change.
  EXPECT_EQ(console.cell(8, 28).foreground, darkGrey);
  EXPECT_EQ(console.cell(8, 29).foreground, lightBlue);
  EXPECT_EQ(screen.Row(9), "");
  EXPECT_EQ(screen.Row(10), question);
  EXPECT_EQ(screen.Row(11), pressAnyKey);
  EXPECT_EQ(screen.context().ads.category(2).adCount, 5);
  EXPECT_FALSE(screen.directory.Exists("zelpa.dat"));
}

// Older stores and hand edits may hold control bytes in an ad. The caller
// gets each as a blank, so the stream is that of the same ad with blanks in
// their places; the console shows the bytes as stored.
TEST(RemoveAd, ControlBytesOfTheStoredAdReachTheCallerAsBlanks) {
  const std::string author = "Bo\x05\x07 Other";
  ScreenDoor screen;
  ScreenDoor blanked;
  // The literal is split because a hex escape takes in every hex digit that follows, and the c of
  // "clear" is one.
  screen.AddAd(2, MakeAd(author, "ring\x07",
                         "\x0c"
                         "clear",
                         "shift\x0e\x7f"));
  blanked.AddAd(2, MakeAd("Bo   Other", "ring ", " clear", "shift  "));
  for (ScreenDoor* door : {&screen, &blanked}) {
    // Neither author is the logged-on caller, so without sysop rights both runs would stop at the
    // refusal and never show the ad.
    door->context().drop.isSysop = true;
    door->Type("201\rnk");
    RemoveAdScreen(door->context());
  }

  // Both doors get the same keys, so any difference comes from the stored bytes. "Bo", two control
  // bytes and a blank must arrive as "Bo" and three blanks.
  EXPECT_EQ(screen.writes(), blanked.writes());
  EXPECT_EQ(screen.Row(5), "ring\x07");
  EXPECT_EQ(screen.Row(6),
            "\x0c"
            "clear");
  EXPECT_EQ(screen.Row(7), "shift\x0e\x7f");
  EXPECT_EQ(screen.Row(8), std::string(28, '\xc4') + author);
}

// The run before the name is 38 minus its length. A name of 40 would make that -2, which has to
// count as no run at all.
TEST(RemoveAd, AuthorOfThirtyEightCharactersOrMoreGetsNoRun) {
  ScreenDoor screen;
  const std::string longName(40, 'L');
  // The caller takes the long name too, since the ad is shown only to its author or the sysop.
  screen.context().drop.userName = longName;
  screen.AddAd(1, MakeAd(longName, "x"));
  screen.Type("101\rnk");
  RemoveAdScreen(screen.context());
  EXPECT_EQ(screen.Row(8), longName.substr(0, 40));
  EXPECT_EQ(CountWrites(screen.writes(), "\x1b[1;34m" + longName + "\x1b[0;37m\r"), 1);
}

class RemoveAdMissing : public ::testing::TestWithParam<std::string> {};

// 000 and 099 have category 0, 500 and 900 a category past the fourth, 100 has slot 0, and 104 and
// 206 lie one past the last ad. Each must end in the same message, with no ad drawn.
TEST_P(RemoveAdMissing, NumbersThatNameNoAdSayItDoesNotExist) {
  ScreenDoor screen;
  AddFixtureAds(screen);
  for (int n = 1; n <= 3; ++n) screen.AddAd(1, MakeAd(NumberedAd(100 + n)));
  // A copy taken before the run, so the counts can be compared after the screen has worked on the
  // live store.
  const AdStore before = screen.context().ads;
  screen.Type(GetParam() + "\rk");
  RemoveAdScreen(screen.context());

  EXPECT_EQ(screen.Row(4), "That ad does not exist.");
  EXPECT_EQ(screen.Row(5), pressAnyKey);
  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), 4u);
  // The message has to follow directly on the write that closes the field, which shows that no
  // part of an ad was drawn first.
  EXPECT_EQ(writes[writes.size() - 4], "\x1b[4;1H\x1b[0m\r");
  EXPECT_EQ(writes[writes.size() - 3], "That ad does not exist.\n\r");
  EXPECT_EQ(CountWrites(writes, question + "\n\r"), 0);
  for (int c = 1; c <= 4; ++c) {
    EXPECT_EQ(screen.context().ads.category(c).adCount, before.category(c).adCount);
  }
  EXPECT_FALSE(screen.directory.Exists("zelpa.dat"));
}

// Slots 1 to 3 of category 1 and 1 to 5 of category 2 hold ads; there are
// four categories.
INSTANTIATE_TEST_SUITE_P(Numbers, RemoveAdMissing,
                         ::testing::Values("000", "099", "100", "151", "199", "900", "999", "500",
                                           "104", "206", "250"),
                         [](const auto& info) { return "Number" + info.param; });

// Case and a trailing blank both count: "ann caller" and "Ann Caller " are strangers to Ann
// Caller.
TEST(RemoveAd, AnotherCallersAdIsRefusedComparedExactly) {
  for (const std::string author : {"Bo Other", "ann caller", "Ann Caller "}) {
    ScreenDoor screen;
    screen.AddAd(4, MakeAd(author, "not yours"));
    screen.Type("401\rk");
    RemoveAdScreen(screen.context());
    EXPECT_EQ(screen.Row(4), "You did not write that ad.") << author;
    EXPECT_EQ(screen.writes().at(screen.writes().size() - 3), "You did not write that ad.\n\r");
    EXPECT_EQ(screen.context().ads.category(4).adCount, 1);
  }
}

// Sysop rights lift the ownership check only; a number without an ad is still turned down.
TEST(RemoveAd, TheSysopRemovesAnyAdButNotAMissingOne) {
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.context().drop.userName = ScreenDoor::sysopName;
  screen.context().drop.isSysop = true;
  screen.Type("301\ryk");
  RemoveAdScreen(screen.context());
  const AdCategory& category = screen.context().ads.category(3);
  EXPECT_EQ(category.adCount, 2);
  // Ad 303 was last of three, so it takes the slot freed by 301.
  EXPECT_EQ(category.slot(1).textLine(1), "ad 303");
  EXPECT_NE(screen.StoreFile().find(RecordHeader(3, 2)), std::string::npos);

  // A second visit on the same door, now with two ads in category 3, so slot 4 is empty.
  screen.Type("304\rk");
  RemoveAdScreen(screen.context());
  EXPECT_EQ(screen.Row(4), "That ad does not exist.");
}

TEST(RemoveAd, FieldTakesOnlySingleDigitKeysAndEnterAfterThreeDigits) {
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.Keys({"a", "\r", Extended(scan::home), " ", "\x1b", "\x7f", "2", "0", "1", "x",
               Extended(scan::end), "7", "\r", "n", "k"});
  RemoveAdScreen(screen.context());

  const std::vector<std::string> expected = {
      "\x1b[2J\x1b[1;34m" + std::string(35, ' ') + "Remove Ads\x1b[0m\x1b[3;1H\r",
      "Ad # to remove: \r",
      FieldCursor(17, "  "),
      FieldCursor(17, "  "),  // a
      FieldCursor(17, "  "),  // Enter before three digits
      FieldCursor(17, "  "),  // an extended key
      FieldCursor(17, "  "),  // blank
      FieldCursor(17, "  "),  // Escape
      FieldCursor(17, "  "),  // 127, Backspace on the first cell
      "\x1b[3;17H2\r",
      FieldCursor(18, " "),
      "\x1b[3;18H0\r",
      FieldCursor(19, ""),
      "\x1b[3;19H1\r",
      "\x1b[4;1H\x1b[0m\r",  // x, an extended key and 7 drew nothing
  };
  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 15), expected);
  EXPECT_EQ(screen.Row(5), "ad 201");
}

// Ctrl-H, or DEL from a terminal that sends it for Backspace.
TEST(RemoveAd, BackspaceKeepsTheDigitsAndTypedDigitsOverwriteThem) {
  for (const std::string backspace : {"\b", "\x7f"}) {
    SCOPED_TRACE(static_cast<int>(backspace[0]));
    ScreenDoor waiting;
    waiting.Type(backspace + "123" + backspace + backspace);
    EXPECT_THROW(RemoveAdScreen(waiting.context()), EndOfRun);
    const ConsoleScreen& console = waiting.console();
    EXPECT_EQ(waiting.writes()[2], FieldCursor(17, "  "));
    EXPECT_EQ(waiting.writes()[3], FieldCursor(17, "  "));  // Backspace on the first cell
    EXPECT_EQ(console.cell(3, 17).character, '1');
    EXPECT_EQ(console.cell(3, 18).character, '_');
    EXPECT_TRUE(console.cell(3, 18).blink);
    EXPECT_EQ(console.cell(3, 18).background, blue);
    EXPECT_EQ(console.cell(3, 19).character, ' ');
    EXPECT_EQ(console.cell(3, 19).background, blue);

    ScreenDoor screen;
    for (int n = 1; n <= 45; ++n) screen.AddAd(1, MakeAd(NumberedAd(100 + n)));
    screen.Type("123" + backspace + backspace + "45\rnk");
    RemoveAdScreen(screen.context());
    EXPECT_EQ(screen.Row(3), "Ad # to remove: 145");
    EXPECT_EQ(screen.Row(5), "ad 145");
  }
}

// The field starts after the prompt and one blank: "Nr?" has three characters, which gives column
// 5, where the 15 of the default prompt give 17.
TEST(RemoveAd, FieldFollowsTheLengthOfATranslatedPrompt) {
  ScreenDoor screen;
  screen.context().language.line(Text::adNumberPrompt) = "Nr?";
  screen.AddAd(2, MakeAd(NumberedAd(201)));
  screen.Type("201\rnk");
  RemoveAdScreen(screen.context());
  EXPECT_EQ(screen.writes()[1], "Nr? \r");
  EXPECT_EQ(screen.writes()[2], FieldCursor(5, "  "));
  EXPECT_EQ(screen.writes()[3], "\x1b[3;5H2\r");
  EXPECT_EQ(screen.Row(3), "Nr? 201");
}

TEST(RemoveAd, OtherKeysRepeatTheQuestionAndEnterIsNotYes) {
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.Keys({"2", "0", "1", "\r", "\r", "x", Extended(scan::up), "n", "k"});
  RemoveAdScreen(screen.context());
  const auto& writes = screen.writes();
  // Asked once at first and again after Enter, x and the extended key; n then ends it.
  EXPECT_EQ(CountWrites(writes, question + "\n\r"), 4);
  // Each asking is preceded by two bare line ends, so four askings give eight. That spacing also
  // puts the second question on row 13, three below the first.
  EXPECT_EQ(CountWrites(writes, "\n\r"), 8);
  EXPECT_EQ(screen.context().ads.category(2).adCount, 5);
  EXPECT_FALSE(screen.directory.Exists("zelpa.dat"));
  EXPECT_EQ(screen.Row(10), question);
  EXPECT_EQ(screen.Row(13), question);
}

// One answer key with the language lines it is matched against. A removal shows in both the count
// and the existence of the store file, so one flag decides both checks.
struct AnswerCase {
  const char* name;
  std::string key;
  std::string yesLine;
  std::string noLine;
  bool removed;
};

class RemoveAdAnswer : public ::testing::TestWithParam<AnswerCase> {};

// 205 is the last ad of its category, so removing it moves no other.
TEST_P(RemoveAdAnswer, LettersMatchInEitherCaseAndNoWinsOverYes) {
  const AnswerCase& answer = GetParam();
  ScreenDoor screen;
  AddFixtureAds(screen);
  screen.context().language.line(Text::yesLetter) = answer.yesLine;
  screen.context().language.line(Text::noLetter) = answer.noLine;
  screen.Type("205\r" + answer.key + "k");
  RemoveAdScreen(screen.context());
  EXPECT_EQ(screen.context().ads.category(2).adCount, answer.removed ? 4 : 5);
  EXPECT_EQ(screen.directory.Exists("zelpa.dat"), answer.removed);
  // Asked exactly once: the key was taken as an answer and did not merely repeat the question.
  EXPECT_EQ(CountWrites(screen.writes(), question + "\n\r"), 1);
}

// Lines in the language file's form, a letter followed by a remark. Only the letter is matched, in
// either case, so J answers "j  (ja)".
const std::string yesLine = "Y  (letter for Yes)";
const std::string noLine = "N  (letter for No)";

// In SameLetterIsNo both lines begin with the same letter, and the ad must stay: an ambiguous key
// may not delete anything.
INSTANTIATE_TEST_SUITE_P(
    Keys, RemoveAdAnswer,
    ::testing::Values(AnswerCase{"SmallY", "y", yesLine, noLine, true},
                      AnswerCase{"CapitalY", "Y", yesLine, noLine, true},
                      AnswerCase{"SmallN", "n", yesLine, noLine, false},
                      AnswerCase{"CapitalN", "N", yesLine, noLine, false},
                      AnswerCase{"TranslatedYes", "J", "j  (ja)", "N  (nein)", true},
                      AnswerCase{"SameLetterIsNo", "S", "S  (si)", "s  (same letter)", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
