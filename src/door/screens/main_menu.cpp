// The door's one loop: the menu is drawn, a key is acted on, and every
// screen it starts returns here to have the menu drawn again.

#include <optional>
#include <string>
#include <string_view>

#include "door/screens/screen_element.h"
#include "door/screens/screen_text.h"
#include "door/screens/screens.h"
#include "door/screens/shared_elements.h"

namespace zelphoria {
namespace {

const std::string optionIndent(23, ' ');

void DrawMenuTitle(DoorContext& context, MenuMode mode) {
  if (mode == MenuMode::browse) {
    DrawTitle(context.channel, ansi::resetLightBlue, context.language.line(Text::title));
  } else {
    DrawTitle(context.channel, ansi::boldRevealed,
              context.language.line(Text::categoryChooserTitle));
  }
}

// A line of the list: its label (a category's number or an option's
// letter), ") " in dark grey, then its text.
ScreenElement MenuLine(const std::string& label, std::string_view textAttributes,
                       ConsoleColor textColor, const std::string& text) {
  ScreenElement line;
  line.Write(label)
      .WriteIn(ansi::darkGrey, darkGrey, ") ")
      .WriteIn(textAttributes, textColor, text)
      .RemoteOnly(ansi::reset)
      .EndLine();
  return line;
}

void DrawCategoryLines(DoorContext& context) {
  for (int n = 1; n <= context.categories.categoryCount; ++n) {
    const std::string label = std::string(22, ' ') + CountText(n);
    MenuLine(label, ansi::resetCyan, cyan, context.categories.category(n).categoryName)
        .ConsoleOnly(lightGrey)
        .DrawTo(context.channel);
  }
}

void DrawGap(TerminalChannel& channel) { ScreenElement().EndLine().DrawTo(channel); }

// One option line: its letter as the language file gives it, then its text.
void DrawOption(DoorContext& context, Text letterLine, Text textLine, ConsoleColor colorAfter) {
  const std::string label = optionIndent + ShownLetter(context.language, letterLine);
  MenuLine(label, ansi::resetGreen, green, context.language.line(textLine))
      .ConsoleOnly(colorAfter)
      .DrawTo(context.channel);
}

// The operator's two free lines. Only the console shows them in cyan, the
// colour the Quit entry leaves it in; the caller's attributes are reset.
void DrawCommentLines(DoorContext& context, MenuMode mode) {
  const std::string& first = context.language.line(Text::firstFreeLine);
  const std::string& second = context.language.line(Text::secondFreeLine);
  if (!first.empty() || !second.empty()) {
    ScreenElement().EndLine().EndLine().DrawTo(context.channel);
  }
  if (mode != MenuMode::browse) return;
  ScreenElement()
      .Write(first)
      .EndLine()
      .Write(second)
      .EndLine()
      .ConsoleOnly(lightGrey)
      .EndLine()
      .RemoteOnly(ansi::reset)
      .DrawTo(context.channel);
}

void DrawMainMenu(DoorContext& context, MenuMode mode) {
  DrawMenuTitle(context, mode);
  DrawCategoryLines(context);
  DrawGap(context.channel);
  if (mode == MenuMode::browse) {
    DrawOption(context, Text::submitLetter, Text::submitOption, lightGrey);
    DrawOption(context, Text::removeLetter, Text::removeOption, lightGrey);
  }
  DrawOption(context, Text::quitLetter, Text::quitOption, cyan);
  DrawCommentLines(context, mode);
}

// The caller's cursor stays at the end of the farewell.
void SayGoodbye(DoorContext& context) {
  ScreenElement()
      .WriteIn("", lightGrey, context.language.line(Text::farewell))
      .ConsoleEndLine()
      .DrawTo(context.channel);
}

// A digit key names a category; every other key names none (0).
int CategoryOfKey(const Key& key) { return IsDigitKey(key) ? key[0] - '0' : 0; }

// Reads keys until one is acted on; returns the mode to draw the menu in,
// or nullopt when the caller quit. Keys that are not acted on are not
// answered.
std::optional<MenuMode> HandleMenuKeys(DoorContext& context, MenuMode mode) {
  for (;;) {
    const Key key = LowerCase(context.channel.WaitKey());
    // Letters are worked out afresh for every key, and tested in this order:
    // Quit wins over Remove and Submit, Remove over Submit, any letter over
    // a category number.
    const LanguageTable& language = context.language;
    if (IsKey(key, KeyLetter(language, Text::quitLetter))) {
      if (mode == MenuMode::submit) return MenuMode::browse;
      SayGoodbye(context);
      return std::nullopt;
    }
    if (IsKey(key, KeyLetter(language, Text::removeLetter))) {
      RemoveAdScreen(context);
      return mode;
    }
    if (IsKey(key, KeyLetter(language, Text::submitLetter))) return MenuMode::submit;

    const int currentCategory = CategoryOfKey(key);
    if (currentCategory < 1 || currentCategory > context.categories.categoryCount) continue;
    if (mode == MenuMode::submit) return SubmitAd(context, currentCategory);
    ShowCategoryBoard(context, currentCategory);
    return MenuMode::browse;
  }
}

}  // namespace

void MainMenu(DoorContext& context) {
  MenuMode mode = MenuMode::browse;
  for (;;) {
    DrawMainMenu(context, mode);
    const std::optional<MenuMode> next = HandleMenuKeys(context, mode);
    if (!next) return;
    mode = *next;
  }
}

}  // namespace zelphoria
