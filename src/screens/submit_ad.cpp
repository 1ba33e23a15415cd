// Submit Ad: the header with the category's count, the three ad lines, the
// yes/no question, and the new ad stored and saved at once.

#include <string>
#include <string_view>

#include "data/store_transaction.h"
#include "host.h"
#include "screens/screen_text.h"
#include "screens/screens.h"

namespace zelphoria {
namespace {

constexpr int ruleLength = 77;
constexpr int minimumTextLength = 4;

void DrawSubmitHeader(DoorContext& context, int adCount) {
  TerminalChannel& channel = context.channel;
  const LanguageTable& language = context.language;
  DrawScreenTitle(channel, ansi::lightBlue, language.line(Text::submitTitle));

  channel.SetColor(lightGrey);
  channel.MoveCursor(3, 1);
  channel.WriteText(language.line(Text::adCountLabel));
  channel.SetColor(lightCyan);
  channel.WriteText(CountText(adCount));
  channel.EndLine();
  channel.SetColor(darkGrey);
  channel.SendRemote(language.line(Text::adCountLabel) + ansi::lightCyan + CountText(adCount) +
                     "\n" + ansi::darkGrey);

  channel.SendLine(HorizontalRun(ruleLength));
  channel.SetColor(lightGrey);
  channel.SendRemote(ansi::reset);
}

void RefuseFullCategory(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  channel.SendLine(context.language.line(Text::categoryFull));
  PressAnyKey(channel, context.language);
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
  channel.EndLine();
  channel.SendRemote("\n");
  channel.SendLine(context.language.line(Text::submitQuestion));
  const std::string yes = YesLetter(context.language);
  const std::string no = NoLetter(context.language);
  for (;;) {
    const std::string key = LowerCase(channel.WaitKey());
    if (IsKey(key, no)) return false;
    if (IsKey(key, yes) || key == enterKey) return true;
  }
}

// False when another node filled the category while the caller typed.
bool StoreAd(DoorContext& context, int category, const std::array<std::string, 3>& adLines) {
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
  if (HasEnoughText(adLines) && ConfirmSubmit(context) && !StoreAd(context, category, adLines)) {
    RefuseFullCategory(context);
    return MenuMode::submit;
  }
  return MenuMode::browse;
}

}  // namespace zelphoria
