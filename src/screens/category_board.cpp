// The two-column board of one category's ads, five rows of two ads a page.

#include <algorithm>
#include <string>

#include "data/store_transaction.h"
#include "screens/screen_text.h"
#include "screens/screens.h"

namespace zelphoria {
namespace {

// Two columns and the character between them make a rule of 2 x 38 + 1 = 77.
constexpr int columnWidth = 38;
constexpr int rowsPerPage = 5;
// With three characters for the ad number in front, this fills one column: 3 + 35 = 38.
constexpr int nameZone = 35;  // the run of 196 and the author name fill it

enum class PageAnswer { nextPage, declined };

// An empty category gets an unbroken rule, as no column bar follows below for the branch to meet.
std::string RuleLine(int adCount) {
  if (adCount == 0) return HorizontalRun(2 * columnWidth + 1);
  return HorizontalRun(columnWidth) + horizontalBranchDown + HorizontalRun(columnWidth);
}

void DrawBoardHeader(DoorContext& context, int category) {
  TerminalChannel& channel = context.channel;
  const LanguageTable& language = context.language;
  const std::string count = CountText(context.ads.category(category).adCount);

  // The board's title has no colour of its own on the caller's side.
  DrawScreenTitle(channel, "", language.line(Text::title));

  channel.SetColor(lightGrey);
  channel.MoveCursor(3, 1);
  channel.WriteText(language.line(Text::adCountLabel));
  channel.SetColor(lightCyan);
  channel.WriteText(count);
  channel.EndLine();
  channel.SendRemote(language.line(Text::adCountLabel) + ansi::lightCyan + count + "\n");

  channel.SetColor(darkGrey);
  channel.SendRemote(ansi::darkGrey);
  channel.SendLine(RuleLine(context.ads.category(category).adCount));
  channel.SetColor(lightGrey);
  channel.SendRemote(ansi::reset);
}

// The console and the caller are drawn separately with the same text, so a change to one needs its
// twin in the other. `left` is padded to keep the bar in place: 10 characters get 28 spaces, and
// text of 38 or more is left as it is.
void DrawTextLine(TerminalChannel& channel, const std::string& left, const std::string& right) {
  std::string filled = left;
  if (filled.size() < columnWidth) filled.resize(columnWidth, ' ');
  channel.SendRemote(filled + ansi::darkGrey + verticalLine + ansi::reset + right + "\n");
  channel.SetColor(lightGrey);
  channel.WriteText(filled);
  channel.SetColor(darkGrey);
  channel.WriteText(std::string(1, verticalLine));
  channel.SetColor(lightGrey);
  channel.WriteText(right);
  channel.EndLine();
}

// A name of 5 characters gets a run of 30 and an empty one the full 35; from 35 characters on the
// run is empty.
std::string NameRun(const std::string& name) {
  return HorizontalRun(nameZone - static_cast<int>(name.size()));
}

// For an empty right slot, three line characters replace the number, and an empty author name adds
// a run of 35, so the line still spans the column.
void DrawFooterLine(TerminalChannel& channel, int category, int leftSlot, const Ad& left,
                    const Ad& right, bool lastOnPage) {
  const std::string leftNumber = std::to_string(adNumber(category, leftSlot));
  const std::string rightNumber =
      right.empty() ? HorizontalRun(3) : std::to_string(adNumber(category, leftSlot + 1));
  // Between rows the cross carries the bar on downwards; the last row of a page closes it with the
  // upward branch.
  const std::string junction(1, lastOnPage ? horizontalBranchUp : crossLine);
  const std::string leftRun = NameRun(left.author());
  const std::string rightRun = NameRun(right.author());

  channel.SetColor(darkGrey);
  channel.WriteText(leftNumber + leftRun);
  channel.SetColor(lightBlue);
  channel.WriteText(left.author());
  channel.SetColor(darkGrey);
  channel.WriteText(junction + rightNumber + rightRun);
  channel.SetColor(lightBlue);
  channel.WriteText(right.author());
  channel.EndLine();
  channel.SetColor(lightGrey);

  channel.SendRemote(ansi::darkGrey + leftNumber + leftRun + ansi::boldBlue + left.author() +
                     ansi::boldBlack + junction + rightNumber + rightRun + ansi::boldBlue +
                     right.author() + ansi::reset + "\n");
}

// Ad row `row` of the board (from 1) holds slots 2 x row - 1 and 2 x row.
void DrawAdRow(DoorContext& context, int category, int row, bool lastOnPage) {
  static const Ad noAd;
  const AdCategory& ads = context.ads.category(category);
  // Row 3 holds slots 5 and 6. With 5 ads in the category, slot 6 is past adCount, and the blank
  // ad takes its place.
  const int leftSlot = 2 * row - 1;
  const Ad& left = ads.slot(leftSlot);
  // The right half of the last row of an odd count holds no ad.
  const Ad& right = leftSlot + 1 <= ads.adCount ? ads.slot(leftSlot + 1) : noAd;
  for (int n = 1; n <= 3; ++n) DrawTextLine(context.channel, left.textLine(n), right.textLine(n));
  DrawFooterLine(context.channel, category, leftSlot, left, right, lastOnPage);
}

// Waits until a key counts as an answer. Enter means Yes, and other keys are passed over without a
// reply.
PageAnswer AskToContinue(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  const std::string& question = context.language.line(Text::continueQuestion);
  channel.SetColor(cyan);
  channel.WriteText(question);
  channel.SetColor(lightGrey);
  channel.SendRemote(ansi::cyan + question + ansi::reset);
  for (;;) {
    const std::string key = LowerCase(channel.WaitKey());
    // No first: a language file that gives both the same letter means No.
    if (IsKey(key, NoLetter(context.language))) return PageAnswer::declined;
    if (IsKey(key, YesLetter(context.language)) || key == enterKey) return PageAnswer::nextPage;
  }
}

}  // namespace

// The store is refreshed once, before rowCount is taken: a refresh between pages could leave that
// count out of step with the ads drawn.
void ShowCategoryBoard(DoorContext& context, int category) {
  RefreshAdStore(context);
  // Rounds up, so an odd last ad gets a row: 7 ads make (7 + 1) / 2 = 4 rows.
  const int rowCount = (context.ads.category(category).adCount + 1) / 2;
  int pageBase = 0;
  for (;;) {
    DrawBoardHeader(context, category);
    // With 13 ads there are 7 rows: the first page shows 5, the second min(5, 7 - 5) = 2. With no
    // ads this is 0, and only the header is drawn before the closing prompt.
    const int rowsOnPage = std::min(rowsPerPage, rowCount - pageBase);
    for (int r = 1; r <= rowsOnPage; ++r)
      DrawAdRow(context, category, pageBase + r, r == rowsOnPage);
    pageBase += rowsOnPage;
    if (pageBase >= rowCount) break;
    // Declining leaves at once, without the closing prompt that follows the last page.
    if (AskToContinue(context) == PageAnswer::declined) return;
  }
  PressAnyKey(context.channel, context.language);
}

}  // namespace zelphoria
