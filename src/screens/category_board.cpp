// The two-column board of one category's ads, five rows of two ads a page.

#include <algorithm>
#include <string>

#include "screens/screen_text.h"
#include "screens/screens.h"

namespace zelphoria {
namespace {

constexpr int columnWidth = 38;
constexpr int rowsPerPage = 5;
constexpr int nameZone = 35;  // the run of 196 and the author name fill it

const std::string remoteDarkGrey = "\x1b[1;30m";
const std::string remoteReset = "\x1b[0m";

enum class PageAnswer { nextPage, declined };

std::string RuleLine(int adCount) {
  if (adCount == 0) return HorizontalRun(2 * columnWidth + 1);
  return HorizontalRun(columnWidth) + horizontalBranchDown + HorizontalRun(columnWidth);
}

void DrawBoardHeader(DoorContext& context, int category) {
  TerminalChannel& channel = context.channel;
  const LanguageTable& language = context.language;
  const std::string count = CountText(context.ads.category(category).adCount);

  // The board's title has no colour of its own on the caller's side.
  DrawScreenTitle(channel, "", language.line(1));

  channel.SetColor(7);
  channel.MoveCursor(3, 1);
  channel.WriteText(language.line(7));
  channel.SetColor(11);
  channel.WriteText(count);
  channel.EndLine();
  channel.SendRemote(language.line(7) + "\x1b[1;36m" + count + "\n");

  channel.SetColor(8);
  channel.SendRemote(remoteDarkGrey);
  channel.SendLine(RuleLine(context.ads.category(category).adCount));
  channel.SetColor(7);
  channel.SendRemote(remoteReset);
}

void DrawTextLine(TerminalChannel& channel, const std::string& left, const std::string& right) {
  std::string filled = left;
  if (filled.size() < columnWidth) filled.resize(columnWidth, ' ');
  channel.SendRemote(filled + remoteDarkGrey + verticalLine + remoteReset + right + "\n");
  channel.SetColor(7);
  channel.WriteText(filled);
  channel.SetColor(8);
  channel.WriteText(std::string(1, verticalLine));
  channel.SetColor(7);
  channel.WriteText(right);
  channel.EndLine();
}

std::string NameRun(const std::string& name) {
  return HorizontalRun(nameZone - static_cast<int>(name.size()));
}

void DrawFooterLine(TerminalChannel& channel, int category, int leftSlot, const Ad& left,
                    const Ad& right, bool lastOnPage) {
  const std::string leftNumber = std::to_string(adNumber(category, leftSlot));
  const std::string rightNumber =
      right.empty() ? HorizontalRun(3) : std::to_string(adNumber(category, leftSlot + 1));
  const std::string junction(1, lastOnPage ? horizontalBranchUp : crossLine);
  const std::string leftRun = NameRun(left.author());
  const std::string rightRun = NameRun(right.author());

  channel.SetColor(8);
  channel.WriteText(leftNumber + leftRun);
  channel.SetColor(9);
  channel.WriteText(left.author());
  channel.SetColor(8);
  channel.WriteText(junction + rightNumber + rightRun);
  channel.SetColor(9);
  channel.WriteText(right.author());
  channel.EndLine();
  channel.SetColor(7);

  channel.SendRemote(remoteDarkGrey + leftNumber + leftRun + "\x1b[34m" + left.author() +
                     "\x1b[30m" + junction + rightNumber + rightRun + "\x1b[34m" + right.author() +
                     remoteReset + "\n");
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
  TerminalChannel& channel = context.channel;
  const std::string& question = context.language.line(21);
  channel.SetColor(3);
  channel.WriteText(question);
  channel.SetColor(7);
  channel.SendRemote("\x1b[36m" + question + remoteReset);
  for (;;) {
    const std::string key = LowerCase(channel.WaitKey());
    // No first: a language file that gives both the same letter means No.
    if (IsKey(key, NoLetter(context.language))) return PageAnswer::declined;
    if (IsKey(key, YesLetter(context.language)) || key == enterKey) return PageAnswer::nextPage;
  }
}

}  // namespace

void ShowCategoryBoard(DoorContext& context, int category) {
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
  PressAnyKey(context.channel, context.language);
}

}  // namespace zelphoria
