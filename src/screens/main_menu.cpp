// The door's one loop: the menu is drawn, a key is acted on, and every
// screen it starts returns here to have the menu drawn again.

#include <optional>
#include <string>

#include "screens/screen_text.h"
#include "screens/screens.h"

namespace zelphoria {
namespace {

const std::string optionIndent(23, ' ');

void DrawTitle(DoorContext& context, MenuMode mode) {
  TerminalChannel& channel = context.channel;
  const std::string& title =
      context.language.line(mode == MenuMode::browse ? Text::title : Text::categoryChooserTitle);
  const char* attributes = mode == MenuMode::browse ? ansi::resetLightBlue : ansi::boldRevealed;
  channel.SendRemote(ansi::clearScreen + std::string(attributes) + title + ansi::reset +
                     CursorTo(3, 1));
  channel.ClearScreen();
  channel.SetColor(lightBlue, black);
  channel.WriteText(title);
  channel.EndLine();
  channel.SetColor(lightGrey);
  channel.MoveCursor(3, 1);
}

void DrawCategoryLines(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  for (int n = 1; n <= context.categories.categoryCount; ++n) {
    const std::string label = std::string(22, ' ') + CountText(n);
    const std::string& name = context.categories.category(n).categoryName;
    channel.SendRemote(label + ansi::darkGrey + ") " + ansi::resetCyan + name + ansi::reset + "\n");
    channel.WriteText(label);
    channel.SetColor(darkGrey);
    channel.WriteText(") ");
    channel.SetColor(cyan);
    channel.WriteText(name);
    channel.EndLine();
    channel.SetColor(lightGrey);
  }
}

void DrawGap(TerminalChannel& channel) {
  channel.SendRemote("\n");
  channel.EndLine();
}

// One option line: its letter as the language file gives it, then its text.
void DrawOption(DoorContext& context, Text letterLine, Text textLine, ConsoleColor colorAfter) {
  TerminalChannel& channel = context.channel;
  const std::string letter = ShownLetter(context.language, letterLine);
  const std::string& text = context.language.line(textLine);
  channel.SendRemote(optionIndent + letter + ansi::darkGrey + ") " + ansi::resetGreen + text +
                     ansi::reset + "\n");
  channel.WriteText(optionIndent);
  channel.WriteText(letter);
  channel.SetColor(darkGrey);
  channel.WriteText(") ");
  channel.SetColor(green);
  channel.WriteText(text);
  channel.EndLine();
  channel.SetColor(colorAfter);
}

void DrawCommentLines(DoorContext& context, MenuMode mode) {
  TerminalChannel& channel = context.channel;
  const std::string& first = context.language.line(Text::firstFreeLine);
  const std::string& second = context.language.line(Text::secondFreeLine);
  if (!first.empty() || !second.empty()) {
    channel.SendRemote("\n\n");
    channel.EndLine();
    channel.EndLine();
  }
  if (mode != MenuMode::browse) return;
  channel.SendRemote(first + "\n" + second + "\n\n" + ansi::reset);
  channel.WriteText(first);
  channel.EndLine();
  channel.WriteText(second);
  channel.EndLine();
  channel.SetColor(lightGrey);
  channel.EndLine();
}

void DrawMainMenu(DoorContext& context, MenuMode mode) {
  DrawTitle(context, mode);
  DrawCategoryLines(context);
  DrawGap(context.channel);
  if (mode == MenuMode::browse) {
    DrawOption(context, Text::submitLetter, Text::submitOption, lightGrey);
    DrawOption(context, Text::removeLetter, Text::removeOption, lightGrey);
  }
  // The free lines below the Quit entry are cyan on the console.
  DrawOption(context, Text::quitLetter, Text::quitOption, cyan);
  DrawCommentLines(context, mode);
}

void SayGoodbye(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  const std::string& farewell = context.language.line(Text::farewell);
  channel.SetColor(lightGrey);
  channel.WriteText(farewell);
  channel.EndLine();
  channel.SendRemote(farewell);
}

// A digit key names a category; every other key names none (0).
int CategoryOfKey(const std::string& key) {
  if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key[0] - '0';
  return 0;
}

// Reads keys until one is acted on; returns the mode to draw the menu in,
// or nullopt when the caller quit. Keys that are not acted on are not
// answered.
std::optional<MenuMode> HandleMenuKeys(DoorContext& context, MenuMode mode) {
  for (;;) {
    const std::string key = LowerCase(context.channel.WaitKey());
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
