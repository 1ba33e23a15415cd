// The two-column board of one category's ads, five rows of two ads a page.

#include <algorithm>
#include <string>

#include "door/screens/screen_element.h"
#include "door/screens/screen_text.h"
#include "door/screens/screens.h"
#include "door/screens/shared_elements.h"
#include "door/store_changes.h"

namespace zelphoria {
namespace {

constexpr int columnWidth = 38;
constexpr int rowsPerPage = 5;
constexpr int nameZone = 35;  // the run of 196 and the author name fill it

enum class PageAnswer { nextPage, declined };

std::string RuleLine(int adCount) {
  if (adCount == 0) return HorizontalRun(2 * columnWidth + 1);
  return HorizontalRun(columnWidth) + horizontalBranchDown + HorizontalRun(columnWidth);
}

void DrawBoardHeader(DoorContext& context, int category) {
  const int adCount = context.ads.category(category).adCount;
  // The board's title has no colour of its own on the caller's side.
  DrawTitle(context.channel, "", context.language.line(Text::title));
  DrawAdCountHeader(context.channel, context.language, adCount, RuleLine(adCount),
                    RuleShade::ownWrite);
}

void DrawTextLine(TerminalChannel& channel, const std::string& left, const std::string& right) {
  std::string filled = left;
  if (filled.size() < columnWidth) filled.resize(columnWidth, ' ');
  ScreenElement()
      .SetLook("", lightGrey)
      .StoredText(filled)
      .WriteIn(ansi::darkGrey, darkGrey, std::string(1, verticalLine))
      .SetLook(ansi::reset, lightGrey)
      .StoredText(right)
      .EndLine()
      .DrawTo(channel);
}

std::string NameRun(const std::string& name) {
  return HorizontalRun(nameZone - static_cast<int>(name.size()));
}

void DrawFooterLine(TerminalChannel& channel, int category, int leftSlot, const Ad& left,
                    const Ad& right, bool lastOnPage) {
  const std::string leftNumber = std::to_string(AdNumber(category, leftSlot));
  const std::string rightNumber =
      right.empty() ? HorizontalRun(3) : std::to_string(AdNumber(category, leftSlot + 1));
  const std::string junction(1, lastOnPage ? horizontalBranchUp : crossLine);
  const std::string leftRun = NameRun(left.author());
  const std::string rightRun = NameRun(right.author());

  // Bold stays on from the first run to the reset.
  ScreenElement()
      .WriteIn(ansi::darkGrey, darkGrey, leftNumber + leftRun)
      .SetLook(ansi::boldBlue, lightBlue)
      .StoredText(left.author())
      .WriteIn(ansi::boldBlack, darkGrey, junction + rightNumber + rightRun)
      .SetLook(ansi::boldBlue, lightBlue)
      .StoredText(right.author())
      .RemoteOnly(ansi::reset)
      .EndLine()
      .ConsoleOnly(lightGrey)
      .DrawTo(channel);
}

// Ad row `row` of the board (from 1) holds slots 2 x row - 1 and 2 x row.
void DrawAdRow(DoorContext& context, int category, int row, bool lastOnPage) {
  static const Ad noAd;
  const AdCategory& ads = context.ads.category(category);
  const int leftSlot = 2 * row - 1;
  const Ad& left = ads.slot(leftSlot);
  // The right half of the last row of an odd count holds no ad.
  const Ad& right = leftSlot + 1 <= ads.adCount ? ads.slot(leftSlot + 1) : noAd;
  for (int n = 1; n <= 3; ++n) DrawTextLine(context.channel, left.textLine(n), right.textLine(n));
  DrawFooterLine(context.channel, category, leftSlot, left, right, lastOnPage);
}

PageAnswer AskToContinue(DoorContext& context) {
  ScreenElement()
      .WriteIn(ansi::cyan, cyan, context.language.line(Text::continueQuestion))
      .SetLook(ansi::reset, lightGrey)
      .DrawTo(context.channel);
  for (;;) {
    const Key key = LowerCase(context.channel.WaitKey());
    // No first: a language file that gives both the same letter means No.
    if (IsKey(key, NoLetter(context.language))) return PageAnswer::declined;
    if (IsKey(key, YesLetter(context.language)) || key == keys::enter) return PageAnswer::nextPage;
  }
}

}  // namespace

void ShowCategoryBoard(DoorContext& context, int category) {
  RefreshAdStore(context);
  const int rowCount = (context.ads.category(category).adCount + 1) / 2;
  int pageBase = 0;
  for (;;) {
    DrawBoardHeader(context, category);
    const int rowsOnPage = std::min(rowsPerPage, rowCount - pageBase);
    for (int r = 1; r <= rowsOnPage; ++r)
      DrawAdRow(context, category, pageBase + r, r == rowsOnPage);
    pageBase += rowsOnPage;
    if (pageBase >= rowCount) break;
    if (AskToContinue(context) == PageAnswer::declined) return;
  }
  PressAnyKey(context.channel, context.language, ansi::cyan, ColorsReset::beforeKey);
}

}  // namespace zelphoria
