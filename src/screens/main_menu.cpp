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
  const std::string& title = context.language.line(mode == MenuMode::browse ? 1 : 5);
  const char* attributes = mode == MenuMode::browse ? "\x1b[0;1;34m" : "\x1b[1;28m";
  channel.SendRemote("\x1b[2J" + std::string(attributes) + title + "\x1b[0m\x1b[3;1H");
  channel.ClearScreen();
  channel.SetColor(9, 0);
  channel.WriteText(title);
  channel.EndLine();
  channel.SetColor(7);
  channel.MoveCursor(3, 1);
}

void DrawCategoryLines(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  for (int n = 1; n <= context.categories.categoryCount; ++n) {
    const std::string label = std::string(22, ' ') + CountText(n);
    const std::string& name = context.categories.category(n).categoryName;
    channel.SendRemote(label + "\x1b[1;30m) \x1b[0;36m" + name + "\x1b[0m\n");
    channel.WriteText(label);
    channel.SetColor(8);
    channel.WriteText(") ");
    channel.SetColor(3);
    channel.WriteText(name);
    channel.EndLine();
    channel.SetColor(7);
  }
}

void DrawGap(TerminalChannel& channel) {
  channel.SendRemote("\n");
  channel.EndLine();
}

// One option line: its letter as the language file gives it, then its text.
void DrawOption(DoorContext& context, int letterLine, int textLine, int colorAfter) {
  TerminalChannel& channel = context.channel;
  const std::string letter = ShownLetter(context.language, letterLine);
  const std::string& text = context.language.line(textLine);
  channel.SendRemote(optionIndent + letter + "\x1b[1;30m) \x1b[0;32m" + text + "\x1b[0m\n");
  channel.WriteText(optionIndent);
  channel.WriteText(letter);
  channel.SetColor(8);
  channel.WriteText(") ");
  channel.SetColor(2);
  channel.WriteText(text);
  channel.EndLine();
  channel.SetColor(colorAfter);
}

void DrawCommentLines(DoorContext& context, MenuMode mode) {
  TerminalChannel& channel = context.channel;
  const std::string& first = context.language.line(25);
  const std::string& second = context.language.line(26);
  if (!first.empty() || !second.empty()) {
    channel.SendRemote("\n\n");
    channel.EndLine();
    channel.EndLine();
  }
  if (mode != MenuMode::browse) return;
  channel.SendRemote(first + "\n" + second + "\n\n\x1b[0m");
  channel.WriteText(first);
  channel.EndLine();
  channel.WriteText(second);
  channel.EndLine();
  channel.SetColor(7);
  channel.EndLine();
}

void DrawMainMenu(DoorContext& context, MenuMode mode) {
  DrawTitle(context, mode);
  DrawCategoryLines(context);
  DrawGap(context.channel);
  if (mode == MenuMode::browse) {
    DrawOption(context, 17, 2, 7);
    DrawOption(context, 18, 3, 7);
  }
  DrawOption(context, 19, 4, 3);
  DrawCommentLines(context, mode);
}

void SayGoodbye(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  const std::string& farewell = context.language.line(20);
  channel.SetColor(7);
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
    if (IsKey(key, KeyLetter(language, 19))) {
      if (mode == MenuMode::submit) return MenuMode::browse;
      SayGoodbye(context);
      return std::nullopt;
    }
    if (IsKey(key, KeyLetter(language, 18))) {
      RemoveAdScreen(context);
      return mode;
    }
    if (IsKey(key, KeyLetter(language, 17))) return MenuMode::submit;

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
