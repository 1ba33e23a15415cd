// Submit Ad: the header with the category's count, the three ad lines, the
// yes/no question, and the new ad stored and saved at once.

#include <string>
#include <string_view>

#include "door/screens/screen_element.h"
#include "door/screens/screen_text.h"
#include "door/screens/screens.h"
#include "door/screens/shared_elements.h"
#include "door/store_changes.h"
#include "terminal/host.h"

namespace zelphoria {
namespace {

constexpr int ruleLength = 77;
constexpr int minimumTextLength = 4;

void DrawSubmitHeader(DoorContext& context, int adCount) {
  DrawTitle(context.channel, ansi::lightBlue, context.language.line(Text::submitTitle));
  DrawAdCountHeader(context.channel, context.language, adCount, HorizontalRun(ruleLength),
                    RuleShade::withCountLine);
}

// The full category, or a store whose lock did not come: one line, then the
// pause.
void RefuseAd(DoorContext& context, const std::string& reason) {
  TerminalChannel& channel = context.channel;
  channel.SendLine(reason);
  PressAnyKey(channel, context.language, ansi::cyan, ColorsReset::beforeKey);
}

void RefuseFullCategory(DoorContext& context) {
  RefuseAd(context, context.language.line(Text::categoryFull));
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// Blanks at the ends of a line do not count towards the least amount of text.
bool HasEnoughText(const std::array<std::string, 3>& adLines) {
  std::size_t length = 0;
  for (const auto& line : adLines) length += TrimBlanks(line).size();
  return length >= minimumTextLength;
}

// No is tested first, so a Yes letter equal to the No letter means No.
bool ConfirmSubmit(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  ScreenElement().EndLine().DrawTo(channel);
  channel.SendLine(context.language.line(Text::submitQuestion));
  const std::string yes = YesLetter(context.language);
  const std::string no = NoLetter(context.language);
  for (;;) {
    const Key key = LowerCase(channel.WaitKey());
    if (IsKey(key, no)) return false;
    if (IsKey(key, yes) || key == keys::enter) return true;
  }
}

// Refused when another node filled the category while the caller typed.
ChangeOutcome StoreAd(DoorContext& context, int category,
                      const std::array<std::string, 3>& adLines) {
  Ad ad;
  ad.field(1) = context.drop.userName;
  for (int n = 1; n <= 3; ++n) ad.field(n + 1) = adLines[static_cast<std::size_t>(n - 1)];
  ad.field(5) = context.clock.Today();
  return StoreNewAd(context, category, ad);
}

}  // namespace

MenuMode SubmitAd(DoorContext& context, int category) {
  RefreshAdStore(context);
  const int adCount = context.ads.category(category).adCount;
  DrawSubmitHeader(context, adCount);
  if (adCount >= maxAdsPerCategory) {
    RefuseFullCategory(context);
    return MenuMode::submit;
  }
  context.channel.SendLine(context.language.line(Text::enterAdPrompt));
  const std::array<std::string, 3> adLines = EnterAdText(context);
  if (!HasEnoughText(adLines) || !ConfirmSubmit(context)) return MenuMode::browse;
  switch (StoreAd(context, category, adLines)) {
    case ChangeOutcome::made:
      // The door's copy is the store as saved: the new ad is the last.
      RecordEvent(context.events,
                  "submitted ad " +
                      std::to_string(AdNumber(category, context.ads.category(category).adCount)) +
                      " in " + CategoryForLog(context.categories, category));
      return MenuMode::browse;
    case ChangeOutcome::refused:
      RefuseFullCategory(context);
      return MenuMode::submit;
    case ChangeOutcome::busy:
      RecordEvent(context.events, "lock timeout: the new ad in " +
                                      CategoryForLog(context.categories, category) +
                                      " was not stored");
      RefuseAd(context, storeBusyText);
      return MenuMode::browse;
  }
  return MenuMode::browse;
}

}  // namespace zelphoria
