/*
 * Draws the parts that screens share by composing ScreenElement chains and sending them through
 * the channel. The order of the sends matters, because a look set by one write stays in force for
 * the text of the next.
 */
#include "door/screens/shared_elements.h"

#include "door/screens/screen_element.h"
#include "door/screens/screen_text.h"
#include "door/terminal_channel.h"

namespace zelphoria {

void DrawTitle(TerminalChannel& channel, std::string_view remoteAttributes,
               const std::string& title) {
  // The caller gets no line feed after the title, as MoveTo then places both cursors by absolute
  // position.
  ScreenElement()
      .ClearScreen()
      .WriteIn(remoteAttributes, {lightBlue, black}, title)
      .ConsoleEndLine()
      .SetLook(ansi::reset, lightGrey)
      .MoveTo(3, 1)
      .DrawTo(channel);
}

void DrawAdCountHeader(TerminalChannel& channel, const LanguageTable& language, int adCount,
                       std::string_view rule, RuleShade shade) {
  ScreenElement countLine;
  // With empty attributes the caller sees the label in the look already in force, while the
  // console is set to light grey.
  countLine.WriteIn("", lightGrey, language.line(Text::adCountLabel))
      .WriteIn(ansi::lightCyan, lightCyan, CountText(adCount))
      .EndLine();
  // Either way dark grey is set before the rule is sent; only the number of remote writes differs.
  if (shade == RuleShade::withCountLine) {
    countLine.SetLook(ansi::darkGrey, darkGrey).DrawTo(channel);
  } else {
    countLine.DrawTo(channel);
    ChangeLook(channel, ansi::darkGrey, darkGrey);
  }
  channel.SendLine(rule);
  ChangeLook(channel, ansi::reset, lightGrey);
}

void PressAnyKey(TerminalChannel& channel, const LanguageTable& language,
                 std::string_view remoteAttributes, ColorsReset reset) {
  channel.SetColor(cyan);
  channel.SendLine(language.line(Text::pressAnyKey), remoteAttributes);
  const ConsolePen plain(lightGrey, black);
  if (reset == ColorsReset::beforeKey) ChangeLook(channel, ansi::reset, plain);
  channel.WaitKey();
  if (reset == ColorsReset::afterKey) ChangeLook(channel, ansi::reset, plain);
}

std::string CategoryForLog(const CategoryTable& categories, int category) {
  return "category " + std::to_string(category) + " \"" +
         categories.category(category).categoryName + "\"";
}

}  // namespace zelphoria
