/*
 * Gives the screens their shared pieces: cursor moves, counts, line runs, key letters from the
 * language table, and titles and prompts for both the caller and the console. Key letters come out
 * in lower case, so a pressed key has to be lowered before IsKey() compares them.
 */
#include "screens/screen_text.h"

#include "terminal_channel.h"

namespace zelphoria {

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// A leading space stands where a minus sign would: 7 gives " 7" and -7 gives "-7".
std::string CountText(int number) {
  const std::string digits = std::to_string(number);
  return number >= 0 ? " " + digits : digits;
}

std::string HorizontalRun(int length) {
  return length > 0 ? std::string(static_cast<std::size_t>(length), horizontalLine) : std::string();
}

std::string ShownLetter(const LanguageTable& language, int line) {
  return language.line(line).substr(0, 1);
}

std::string KeyLetter(const LanguageTable& language, int line) {
  return LowerCase(ShownLetter(language, line));
}

std::string YesLetter(const LanguageTable& language) { return KeyLetter(language, 22); }

std::string NoLetter(const LanguageTable& language) { return KeyLetter(language, 23); }

// An empty language line yields an empty letter, which must match no key, not even an empty one.
bool IsKey(std::string_view key, std::string_view letter) {
  return !letter.empty() && key == letter;
}

void DrawScreenTitle(TerminalChannel& channel, std::string_view remoteAttributes,
                     const std::string& title) {
  channel.SendRemote("\x1b[2J" + std::string(remoteAttributes) + title + "\x1b[0m\x1b[3;1H");
  channel.ClearScreen();
  channel.SetColor(9);
  channel.WriteText(title);
  channel.EndLine();
}

void SendLineWithPrefix(TerminalChannel& channel, std::string_view prefix, std::string_view line) {
  // Clears the prefix on the way out even if SendLine() throws, so later lines do not carry it.
  struct PrefixReset {
    TerminalChannel& channel;
    ~PrefixReset() { channel.linePrefix.clear(); }
  } reset{channel};
  channel.linePrefix = prefix;
  channel.SendLine(line);
}

void PressAnyKey(TerminalChannel& channel, const LanguageTable& language) {
  channel.SetColor(3);
  SendLineWithPrefix(channel, "\x1b[36m", language.line(13));
  channel.SetColor(7);
  channel.SendRemote("\x1b[0m");
  channel.WaitKey();
}

}  // namespace zelphoria
