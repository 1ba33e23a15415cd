/*
 * Fills a category with ads, queues the reader's keys, runs ShowCategoryBoard and compares the
 * caller's writes and the console with what the layout demands. A page is a five-write header,
 * then four writes for each row of two ads, then either the question or the press-any-key line.
 * Keys have to be queued before Show, and keysPending afterwards tells whether the board read
 * them. The helpers at the top rebuild or take apart single writes, and the parameterized suites
 * share the CategoryBoard fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/screens/screens.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

// The number in each name is the byte's decimal value. Where char is signed these constants are
// negative, so tests that look at a console cell compare with the plain number, such as 193, or
// cast first.
constexpr char line196 = '\xC4';
constexpr char bar179 = '\xB3';
constexpr char branch194 = '\xC2';
constexpr char branch193 = '\xC1';
constexpr char cross197 = '\xC5';

std::string Title() { return MenuBoardLanguage().line(Text::title); }
const std::string question = "\x1b[36mCotinue (Y/n)\x1b[0m\r";
// Unlike the question, this line leaves cyan switched on, and the reset follows as a write of its
// own.
const std::string pressAnyKey = "\x1b[36mPress any key to continue...\n\r";

// n must not be negative: the cast would turn it into a huge length and the string constructor
// would throw.
std::string Run196(int n) { return std::string(static_cast<std::size_t>(n), line196); }

// The rule is 77 columns wide either way: 38 + 1 + 38 with the junction at column 39, or one
// unbroken run when there are no ads to separate.
std::vector<std::string> HeaderWrites(int count) {
  const std::string rule = count == 0 ? Run196(77) : Run196(38) + branch194 + Run196(38);
  return {"\x1b[2J" + Title() + "\x1b[0m\x1b[3;1H\r",
          "Advertisements here:\x1b[1;36m " + std::to_string(count) + "\n\r", "\x1b[1;30m\r",
          rule + "\n\r", "\x1b[0m\r"};
}

// The colour code alone with its carriage return is 8 bytes, as in the header, so only a longer
// write starting with it counts. Text lines start with their text or padding instead.
bool IsFooter(const std::string& write) {
  return write.size() > 8 && write.rfind("\x1b[1;30m", 0) == 0;
}

// The code searched for is 5 bytes long, and the junction is the byte after it. The footer's
// opening code has "1;" before the 30 and so does not match. Pass only footers: without a match
// npos + 5 wraps to 4 and an unrelated byte comes back.
char JunctionOf(const std::string& footer) { return footer.at(footer.find("\x1b[30m") + 5); }

// The three bytes after the junction: the right ad's number, or three line bytes when that side is
// empty.
std::string RightNumberOf(const std::string& footer) {
  return footer.substr(footer.find("\x1b[30m") + 6, 3);
}

// GoogleTest builds a new fixture for each test, so writes, keys and ads never carry over.
class CategoryBoard : public ::testing::Test {
 protected:
  // A throw is reported as a failure, but the assertion leaves only Show, and the calling test
  // goes on.
  void Show(int category) { ASSERT_NO_THROW(ShowCategoryBoard(screen.context(), category)); }
  const std::vector<std::string>& writes() const { return screen.writes(); }
  const ConsoleScreen& console() const { return screen.console(); }

  ScreenDoor screen;
};

TEST_F(CategoryBoard, EmptyCategoryShowsCountZeroAPlainRuleAndWaitsForAnyKey) {
  screen.Press("x");
  Show(2);
  std::vector<std::string> expected = HeaderWrites(0);
  expected.push_back(pressAnyKey);
  expected.push_back("\x1b[0m\r");
  EXPECT_EQ(writes(), expected);
  // The x was read, so the board did wait for a key before it returned.
  EXPECT_FALSE(screen.keysPending());

  EXPECT_EQ(console().RowText(3).substr(0, 23), "Advertisements here: 0 ");
  // The rule's 77 columns and 3 blanks fill the 80 of a console row.
  EXPECT_EQ(console().RowText(4), Run196(77) + "   ");
  EXPECT_EQ(console().RowText(5).substr(0, 29), "Press any key to continue... ");
  ExpectColors(console(), 5, 1, 28, cyan);
  EXPECT_EQ(console().foreground(), lightGrey);
}

TEST_F(CategoryBoard, OneAdByteForByteAndOnTheConsole) {
  screen.FillCategory(1, 1);
  screen.Press("\r");
  Show(1);

  std::vector<std::string> expected = HeaderWrites(1);
  for (int n = 1; n <= 3; ++n) {
    const std::string text = "Ad 1 line " + std::to_string(n);
    expected.push_back(text + std::string(38 - text.size(), ' ') + "\x1b[1;30m" + bar179 +
                       "\x1b[0m\n\r");
  }
  // The left half is 3 digits, 27 line bytes and the 8 of "Author 1", 38 in all, which puts the
  // junction at column 39. With no second ad the right half is a run of 3 in place of the number
  // and 35 in place of the name, and the name's colour code is still sent.
  expected.push_back("\x1b[1;30m101" + Run196(27) + "\x1b[34mAuthor 1\x1b[30m" + branch193 +
                     Run196(3) + Run196(35) + "\x1b[34m\x1b[0m\n\r");
  expected.push_back(pressAnyKey);
  expected.push_back("\x1b[0m\r");
  EXPECT_EQ(writes(), expected);

  EXPECT_EQ(console().RowText(1), Title() + std::string(80 - Title().size(), ' '));
  ExpectColors(console(), 1, 29, 52, lightBlue);
  EXPECT_EQ(console().RowText(2), std::string(80, ' '));
  ExpectColors(console(), 3, 1, 20, lightGrey);
  ExpectColors(console(), 3, 21, 22, lightCyan);
  EXPECT_EQ(console().RowText(4), Run196(38) + branch194 + Run196(38) + "   ");
  ExpectColors(console(), 4, 1, 77, darkGrey);
  EXPECT_EQ(console().RowText(5).substr(0, 40),
            "Ad 1 line 1" + std::string(27, ' ') + bar179 + " ");
  ExpectColors(console(), 5, 1, 38, lightGrey);
  ExpectColors(console(), 5, 39, 39, darkGrey);
  EXPECT_EQ(console().RowText(8), "101" + Run196(27) + "Author 1" + branch193 + Run196(38) + "   ");
  ExpectColors(console(), 8, 1, 30, darkGrey);
  ExpectColors(console(), 8, 31, 38, lightBlue);
  ExpectColors(console(), 8, 39, 77, darkGrey);
  EXPECT_EQ(console().RowText(9).substr(0, 28), "Press any key to continue...");
  ExpectColors(console(), 9, 1, 28, cyan);
}

// rowsOnPages has one entry for each page. A row holds two ads and a page five rows, so 11 ads
// give {5, 1}, and an empty category still gives one page with no rows.
struct PagingCase {
  int category;
  int adCount;
  std::vector<int> rowsOnPages;
};

void PrintTo(const PagingCase& c, std::ostream* out) { *out << c.adCount << " ads"; }

class Paging : public CategoryBoard, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(Paging, FiveRowsAPageWithTheQuestionOnlyBetweenPages) {
  const PagingCase& c = GetParam();
  screen.FillCategory(c.category, c.adCount);
  const std::string yesKeys[] = {"y", "Y", "\r"};
  // One answer for each turn from page to page. Five pages take "Y", "\r", "y" and "Y", so each
  // way to say yes is used.
  for (std::size_t p = 1; p < c.rowsOnPages.size(); ++p) screen.Press(yesKeys[p % 3]);
  screen.Press("x");  // the press-any-key line
  Show(c.category);
  EXPECT_FALSE(screen.keysPending());

  const auto pages = Screens(writes());
  ASSERT_EQ(pages.size(), c.rowsOnPages.size());
  // Counts on across the pages, two slots a row, because the numbering does not start again on a
  // new page.
  int slot = 1;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    const auto& page = pages[p];
    const bool lastPage = p + 1 == pages.size();
    const int rows = c.rowsOnPages[p];
    // A last page of five rows has 5 + 20 + 2 = 27 writes, and a page with the question after it
    // has 26.
    ASSERT_EQ(page.size(), 5u + 4u * static_cast<std::size_t>(rows) + (lastPage ? 2u : 1u));
    EXPECT_EQ(std::vector<std::string>(page.begin(), page.begin() + 5), HeaderWrites(c.adCount));
    for (int r = 1; r <= rows; ++r, slot += 2) {
      // Writes 0 to 4 are the header and 5 to 7 the first row's text, so the footers stand at 8,
      // 12, 16 and so on.
      const std::string& footer = page.at(static_cast<std::size_t>(4 + 4 * r));
      ASSERT_TRUE(IsFooter(footer)) << footer;
      // The number follows the 7-byte colour code: slot 11 of category 2 is 211.
      EXPECT_EQ(footer.substr(7, 3), std::to_string(100 * c.category + slot));
      // The last footer of a page closes the separator; the ones above it let it run on into the
      // next row.
      EXPECT_EQ(JunctionOf(footer), r == rows ? branch193 : cross197);
      EXPECT_EQ(RightNumberOf(footer),
                slot + 1 <= c.adCount ? std::to_string(100 * c.category + slot + 1) : Run196(3));
    }
    if (lastPage) {
      EXPECT_EQ(page[page.size() - 2], pressAnyKey);
      EXPECT_EQ(page.back(), "\x1b[0m\r");
    } else {
      EXPECT_EQ(page.back(), question);
    }
  }
}

// Ten ads fill one page exactly and must bring no question, while the eleventh brings a second
// page.
INSTANTIATE_TEST_SUITE_P(AdCounts, Paging,
                         ::testing::Values(PagingCase{1, 0, {0}}, PagingCase{1, 1, {1}},
                                           PagingCase{2, 10, {5}}, PagingCase{2, 11, {5, 1}},
                                           PagingCase{3, 50, {5, 5, 5, 5, 5}}),
                         [](const auto& info) {
                           return "Category" + std::to_string(info.param.category) + "With" +
                                  std::to_string(info.param.adCount) + "Ads";
                         });

TEST_F(CategoryBoard, FullPageScrollsTheTitleAwayOnTheConsoleOnly) {
  screen.FillCategory(3, 50);
  screen.Press("n");
  Show(3);
  // 24 rows of page and the question: the window scrolled by one.
  EXPECT_EQ(console().RowText(2).substr(0, 24), "Advertisements here: 50 ");
  // The fifth footer carries slots 9 and 10. It was drawn on row 24, below 4 header rows and 19
  // others, and moved up by one.
  EXPECT_EQ(console().RowText(23).substr(0, 3), "309");
  EXPECT_EQ(static_cast<unsigned char>(console().RowText(23)[38]), 193);
  EXPECT_EQ(console().RowText(24).substr(0, 14), "Cotinue (Y/n) ");
  ExpectColors(console(), 24, 1, 13, cyan);
  EXPECT_EQ(console().foreground(), lightGrey);
}

struct AnswerCase {
  std::string name;
  // The letter at the start of the line is the one that counts, in either case.
  std::string yes, no;  // the Yes and the No letter lines
  std::string answer;
  bool nextPage;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ContinueQuestion : public CategoryBoard, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ContinueQuestion, NoEndsAtOnceYesOrEnterTurnsThePageOtherKeysDrawNothing) {
  const AnswerCase& c = GetParam();
  screen.context().language.line(Text::yesLetter) = c.yes;
  screen.context().language.line(Text::noLetter) = c.no;
  // Eleven ads make two pages, so the question is asked exactly once.
  screen.FillCategory(1, 11);
  const std::vector<std::string> ignoredKeys = {"x", Extended(scan::up), " ", "\x1b", "\n"};
  for (const auto& ignored : ignoredKeys) screen.Press(ignored);
  screen.Press(c.answer);
  screen.Press("z");  // for the press-any-key line
  Show(1);

  const auto pages = Screens(writes());
  if (c.nextPage) {
    // The answer turned the page, and z was then taken by the press-any-key line.
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[1].back(), "\x1b[0m\r");
    EXPECT_FALSE(screen.keysPending());
    return;
  }
  // Declined: nothing after the question, and the key meant for the
  // press-any-key line is still waiting.
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].back(), question);
  EXPECT_TRUE(screen.keysPending());
  // The ignored keys left the console as a plain No leaves it.
  ScreenDoor reference;
  reference.FillCategory(1, 11);
  reference.Press("n");
  ShowCategoryBoard(reference.context(), 1);
  // Comparing whole consoles also catches a stray echo or a moved cursor that the writes alone
  // might not show.
  EXPECT_EQ(console(), reference.door.console);
}

// In SameLetterIsNo both lines start with the same letter, and No wins.
INSTANTIATE_TEST_SUITE_P(
    Answers, ContinueQuestion,
    ::testing::Values(AnswerCase{"n", "Y  yes", "N  no", "n", false},
                      AnswerCase{"N", "Y  yes", "N  no", "N", false},
                      AnswerCase{"y", "Y  yes", "N  no", "y", true},
                      AnswerCase{"Y", "Y  yes", "N  no", "Y", true},
                      AnswerCase{"Enter", "Y  yes", "N  no", "\r", true},
                      AnswerCase{"SameLetterIsNo", "n  yes", "N  no", "N", false},
                      AnswerCase{"EnterWithoutYesLetter", "", "N  no", "\r", true}),
    [](const auto& info) { return info.param.name; });

struct FooterCase {
  std::string name;
  int leftNameLength, rightNameLength;
};

void PrintTo(const FooterCase& c, std::ostream* out) { *out << c.name; }

class FooterNames : public CategoryBoard, public ::testing::WithParamInterface<FooterCase> {};

TEST_P(FooterNames, RunsFillUpTo35AndLongerNamesPushTheRestRight) {
  const FooterCase& c = GetParam();
  screen.FillCategory(2, 2);
  const std::string left(static_cast<std::size_t>(c.leftNameLength), 'L');
  const std::string right(static_cast<std::size_t>(c.rightNameLength), 'R');
  // Field 1 is the name in the footer; fields 2 to 4 are the text lines.
  screen.context().ads.category(2).slot(1).field(1) = left;
  screen.context().ads.category(2).slot(2).field(1) = right;
  screen.Press("x");
  Show(2);

  // A name of 8 leaves a run of 27, and one of 40 leaves none instead of a negative length.
  const auto run = [](int length) { return Run196(std::max(0, 35 - length)); };
  EXPECT_EQ(writes().at(8), "\x1b[1;30m201" + run(c.leftNameLength) + "\x1b[34m" + left +
                                "\x1b[30m" + branch193 + "202" + run(c.rightNameLength) +
                                "\x1b[34m" + right + "\x1b[0m\n\r");
  const std::string footer =
      "201" + run(c.leftNameLength) + left + branch193 + "202" + run(c.rightNameLength) + right;
  // A footer longer than 80 columns runs on into the next console row.
  EXPECT_EQ((console().RowText(8) + console().RowText(9)).substr(0, footer.size()), footer);
  // The name starts at column 4 and takes at least 35 columns with its run. The junction is
  // therefore at 39, or at 44 after a name of 40.
  const int junctionColumn = 4 + std::max(35, c.leftNameLength);
  EXPECT_EQ(console().cell(8, junctionColumn).character, 193);
  EXPECT_EQ(console().cell(8, junctionColumn).foreground, darkGrey);
  EXPECT_EQ(console().cell(8, junctionColumn - 1).foreground, lightBlue);
}

// Two names of 35 just fit in 77 columns, while a name of 40 on either side makes 82 and spills 2
// into the next row.
INSTANTIATE_TEST_SUITE_P(Lengths, FooterNames,
                         ::testing::Values(FooterCase{"Both35", 35, 35},
                                           FooterCase{"Left40", 40, 8},
                                           FooterCase{"Right40", 8, 40}),
                         [](const auto& info) { return info.param.name; });

// The text column is 38 wide: a full line gets no padding and one of 37 gets a single blank, so
// the separator stays at column 39.
TEST_F(CategoryBoard, TextLineOf38IsFollowedDirectlyByTheSeparator) {
  screen.FillCategory(1, 2);
  const std::string full(38, 'x');
  screen.context().ads.category(1).slot(1).field(2) = full;
  screen.context().ads.category(1).slot(1).field(3) = std::string(37, 'y');
  screen.Press("x");
  Show(1);

  EXPECT_EQ(writes().at(5), full + "\x1b[1;30m" + bar179 + "\x1b[0mAd 2 line 1\n\r");
  EXPECT_EQ(writes().at(6),
            std::string(37, 'y') + " \x1b[1;30m" + bar179 + "\x1b[0mAd 2 line 2\n\r");
  EXPECT_EQ(console().RowText(5).substr(0, 50), full + bar179 + "Ad 2 line 1");
  EXPECT_EQ(console().cell(5, 39).foreground, darkGrey);
  ExpectColors(console(), 5, 40, 50, lightGrey);
}

// Older stores and hand edits may hold control bytes in an ad. The caller
// gets each as a blank, so the stream is that of the same ads with blanks
// in their places; the console shows the bytes as stored.
TEST_F(CategoryBoard, ControlBytesOfStoredAdsReachTheCallerAsBlanks) {
  // These 33 bytes fit into a text column, so neither padding nor wrapping gets in the way of the
  // comparison.
  std::string controls;
  for (int byte = 0; byte < 32; ++byte) controls += static_cast<char>(byte);
  controls += '\x7f';
  const std::string author = "Ann\x05\x07 Caller";
  ScreenDoor blanked;
  for (int slot = 1; slot <= 2; ++slot) {
    // The literal is split because b is a hex digit and would otherwise be read as part of the \x
    // escape.
    screen.AddAd(1, MakeAd(author, controls,
                           "a\x0c"
                           "b",
                           "\x0e"));
    blanked.AddAd(1, MakeAd("Ann   Caller", std::string(controls.size(), ' '), "a b", " "));
  }
  screen.Press("x");
  blanked.Press("x");
  Show(1);
  ShowCategoryBoard(blanked.context(), 1);

  // Equal streams also prove that each control byte becomes exactly one blank, since a dropped
  // byte would change the padding or the run.
  EXPECT_EQ(writes(), blanked.writes());
  EXPECT_EQ(console().RowText(5).substr(0, controls.size()), controls);
  EXPECT_EQ(console().RowText(5).substr(39, controls.size()), controls);
  // The name is 12 bytes with its control bytes counted, so it follows 3 digits and a run of 23,
  // at offset 26.
  EXPECT_EQ(console().RowText(8).substr(26, author.size()), author);
}

}  // namespace
}  // namespace zelphoria::testing
