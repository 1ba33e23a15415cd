// Remove Ad: the caller types an ad number, sees the ad and confirms; a
// caller may remove only an own ad, the sysop any ad.

#include <algorithm>
#include <optional>
#include <string>

#include "door/screens/screen_element.h"
#include "door/screens/screen_text.h"
#include "door/screens/screens.h"
#include "door/screens/shared_elements.h"
#include "door/store_changes.h"

namespace zelphoria {
namespace {

constexpr int fieldRow = 3;
constexpr int messageRow = 4;  // a refusal, or the ad's rule
constexpr int digitCells = 3;
constexpr int adRuleLength = 38;
constexpr int questionRow = 10;

// The category and slot that an ad number names.
struct AdPlace {
  int category = 0;
  int slot = 0;
};

// The title leaves both cursors at the start of the field's row.
void DrawRemoveTitle(DoorContext& context) {
  const LanguageTable& language = context.language;
  DrawTitle(context.channel, ansi::lightBlue, language.line(Text::removeTitle));
  ScreenElement().Write(language.line(Text::adNumberPrompt) + " ").DrawTo(context.channel);
}

// The blinking underscore in cell k; the blanks after it clear the rest of
// the field. They blink on the console too, where a blank shows no blink.
void DrawFieldCursor(TerminalChannel& channel, int column, int k) {
  ScreenElement()
      .MoveTo(fieldRow, column)
      .WriteIn(ansi::blinkOnBlue, {Blinking(lightGrey), blue}, "_")
      .RemoteOnly(ansi::resetOnBlue)
      .Write(std::string(static_cast<std::size_t>(digitCells - k), ' '))
      .ConsoleEndLine()
      .ConsoleOnly(lightGrey)
      .DrawTo(channel);
}

void DrawDigit(TerminalChannel& channel, int column, const std::string& digit) {
  ScreenElement().MoveTo(fieldRow, column).WriteIn("", {lightGrey, blue}, digit).DrawTo(channel);
}

// Three digit cells right after the prompt and its blank. Backspace (Ctrl-H
// or DEL, as in an ad line) keeps the digits already typed; Enter counts
// only once all three cells are filled.
std::string AdNumberField(TerminalChannel& channel, int promptLength) {
  std::string numberText = "000";
  int k = 1;  // the cell the next digit goes to; 4 when all are filled
  for (;;) {
    const int column = promptLength + 1 + k;
    if (k <= digitCells) DrawFieldCursor(channel, column, k);
    const Key key = channel.WaitKey();
    if (IsBackspace(key)) {
      if (k > 1) --k;
    } else if (k > digitCells) {
      if (key == keys::enter) return numberText;
    } else if (IsDigitKey(key)) {
      DrawDigit(channel, column, key);
      numberText[static_cast<std::size_t>(k - 1)] = key[0];
      ++k;
    }
  }
}

AdPlace DecodeAdNumber(const std::string& numberText) {
  const int number = std::stoi(numberText);
  return {number / 100, number % 100};
}

// The message that refuses the number, or nothing when the caller may
// remove that ad.
std::optional<std::string> CheckAdNumber(const DoorContext& context, AdPlace ad) {
  const LanguageTable& language = context.language;
  const std::string& noSuchAd = language.line(Text::noSuchAd);
  if (ad.category < 1 || ad.category > context.categories.categoryCount) return noSuchAd;
  if (ad.slot < 1 || ad.slot > maxAdsPerCategory) return noSuchAd;
  const AdCategory& category = context.ads.category(ad.category);
  const std::string& author = category.slot(ad.slot).author();
  if (author.empty() || ad.slot > category.adCount) return noSuchAd;
  if (!context.drop.isSysop && author != context.drop.userName) {
    return language.line(Text::notYourAd);
  }
  return std::nullopt;
}

void ShowAd(DoorContext& context, const Ad& ad) {
  TerminalChannel& channel = context.channel;
  ChangeLook(channel, ansi::darkGrey, darkGrey);
  channel.SendLine(HorizontalRun(adRuleLength));
  ChangeLook(channel, ansi::reset, {lightGrey, black});
  for (int n = 1; n <= 3; ++n) ScreenElement().StoredText(ad.textLine(n)).EndLine().DrawTo(channel);

  ChangeLook(channel, ansi::darkGrey, darkGrey);
  // The row is ended by the first empty line of the question.
  ScreenElement()
      .Write(HorizontalRun(adRuleLength - static_cast<int>(ad.author().size())))
      .SetLook(ansi::lightBlue, lightBlue)
      .StoredText(ad.author())
      .SetLook(ansi::resetLightGrey, lightGrey)
      .DrawTo(channel);
}

// Asks until the Yes or the No letter comes; Enter is no answer here. No is
// tested first, so a Yes letter equal to the No letter means No.
bool ConfirmRemove(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  const std::string yes = YesLetter(context.language);
  const std::string no = NoLetter(context.language);
  for (;;) {
    channel.SendLine("");
    channel.SendLine("");
    channel.SendLine(context.language.line(Text::removeQuestion));
    const Key key = LowerCase(channel.WaitKey());
    if (IsKey(key, no)) return false;
    if (IsKey(key, yes)) return true;
  }
}

// The answer to a removal the caller confirmed.
std::string RemovalAnswer(const DoorContext& context, ChangeOutcome outcome) {
  switch (outcome) {
    case ChangeOutcome::made:
      return context.language.line(Text::adRemoved);
    case ChangeOutcome::refused:
      return context.language.line(Text::noSuchAd);
    case ChangeOutcome::busy:
      break;
  }
  return storeBusyText;
}

// Another node may have removed the ad meanwhile: then nothing else is
// removed, and the answer says the ad does not exist.
// What the sysop's log says of a removal the caller confirmed.
void RecordRemoval(DoorContext& context, AdPlace ad, const Ad& shown, ChangeOutcome outcome) {
  const std::string what = "ad " + std::to_string(AdNumber(ad.category, ad.slot)) + " of \"" +
                           shown.author() + "\" in " +
                           CategoryForLog(context.categories, ad.category);
  if (outcome == ChangeOutcome::made) {
    const bool byAuthor = shown.author() == context.drop.userName;
    RecordEvent(context.events,
                "removed " + what + (byAuthor ? ", as its author" : ", as the operator"));
  } else if (outcome == ChangeOutcome::busy) {
    RecordEvent(context.events, "lock timeout: " + what + " was not removed");
  }
}

void RemoveAd(DoorContext& context, AdPlace ad, const Ad& shown) {
  const ChangeOutcome outcome = RemoveShownAd(context, ad.category, ad.slot, shown);
  RecordRemoval(context, ad, shown, outcome);
  const std::string answer = RemovalAnswer(context, outcome);
  // The blanks cover what the question left on its row; the caller's row
  // gets seven more than the console's. The busy line, the one answer not
  // of the language file, keeps to its row.
  std::size_t blanks = 46;
  if (outcome == ChangeOutcome::busy) {
    blanks = std::min(blanks, 73 - std::min<std::size_t>(answer.size(), 73));
  }
  ScreenElement()
      .MoveTo(questionRow, 1)
      .WriteIn("", {lightGrey, black}, answer + std::string(blanks, ' '))
      .RemoteOnly(std::string(7, ' '))
      .EndLine()
      .DrawTo(context.channel);
}

}  // namespace

void RemoveAdScreen(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  RefreshAdStore(context);
  DrawRemoveTitle(context);
  const std::string numberText =
      AdNumberField(channel, static_cast<int>(context.language.line(Text::adNumberPrompt).size()));

  ScreenElement().MoveTo(messageRow, 1).SetLook(ansi::reset, {lightGrey, black}).DrawTo(channel);
  const AdPlace ad = DecodeAdNumber(numberText);
  if (const auto refusal = CheckAdNumber(context, ad)) {
    channel.SendLine(*refusal);
  } else {
    const Ad shown = context.ads.category(ad.category).slot(ad.slot);
    ShowAd(context, shown);
    if (ConfirmRemove(context)) RemoveAd(context, ad, shown);
  }
  PressAnyKey(channel, context.language, ansi::resetCyan, ColorsReset::afterKey);
}

}  // namespace zelphoria
