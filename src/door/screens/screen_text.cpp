/*
 * Builds short texts for the screens and turns lines of the language table into key letters,
 * lower-cased for comparing with keys that the caller of IsKey has already lower-cased.
 */
#include "door/screens/screen_text.h"

namespace zelphoria {

std::string CountText(int number) {
  const std::string digits = std::to_string(number);
  // A negative number has its minus sign in the blank's place: 7 gives " 7", -3 gives "-3".
  return number >= 0 ? " " + digits : digits;
}

std::string HorizontalRun(int length) {
  return length > 0 ? std::string(static_cast<std::size_t>(length), horizontalLine) : std::string();
}

std::string ShownLetter(const LanguageTable& language, Text letterLine) {
  // On an empty line substr(0, 1) gives an empty string and does not throw.
  return language.line(letterLine).substr(0, 1);
}

std::string KeyLetter(const LanguageTable& language, Text letterLine) {
  return LowerCase(ShownLetter(language, letterLine));
}

std::string YesLetter(const LanguageTable& language) {
  return KeyLetter(language, Text::yesLetter);
}

std::string NoLetter(const LanguageTable& language) { return KeyLetter(language, Text::noLetter); }

bool IsKey(const Key& key, std::string_view letter) { return !letter.empty() && key == letter; }

}  // namespace zelphoria
