#pragma once
// Small texts and key letters that several screens build alike.

#include <string>
#include <string_view>

#include "base/characters.h"
#include "base/keys.h"
#include "base/language_table.h"
#include "terminal/cursor_to.h"

namespace zelphoria {

// Code-page-437 line-drawing bytes.
inline constexpr char horizontalLine = '\xC4';        // 196
inline constexpr char verticalLine = '\xB3';          // 179
inline constexpr char horizontalBranchDown = '\xC2';  // 194
inline constexpr char horizontalBranchUp = '\xC1';    // 193
inline constexpr char crossLine = '\xC5';             // 197

// Said when a change is given up because the store's lock did not come: not
// a text of the language file, whose lines are all spoken for.
inline constexpr char storeBusyText[] =
    "Sorry, the ads are busy and nothing was changed.  Please try again.";

// The ANSI sequences the screens send, by what the caller's terminal shows.
namespace ansi {
inline constexpr char clearScreen[] = "\x1b[2J";
inline constexpr char reset[] = "\x1b[0m";
inline constexpr char darkGrey[] = "\x1b[1;30m";  // bold black
inline constexpr char lightBlue[] = "\x1b[1;34m";
inline constexpr char lightCyan[] = "\x1b[1;36m";
inline constexpr char cyan[] = "\x1b[36m";
inline constexpr char resetCyan[] = "\x1b[0;36m";
inline constexpr char resetGreen[] = "\x1b[0;32m";
inline constexpr char resetLightGrey[] = "\x1b[0;37m";
inline constexpr char resetLightBlue[] = "\x1b[0;1;34m";
inline constexpr char boldRevealed[] = "\x1b[1;28m";
// With bold still on from darkGrey: light blue, and back to dark grey.
inline constexpr char boldBlue[] = "\x1b[34m";
inline constexpr char boldBlack[] = "\x1b[30m";
inline constexpr char resetOnBlue[] = "\x1b[0;44m";
inline constexpr char blinkOnBlue[] = "\x1b[5;44m";
}  // namespace ansi

// A number as screens show it: a blank before zero or a positive number,
// then the decimal digits (" 7", " 50").
std::string CountText(int number);

// `length` bytes of 196; none when `length` is zero or less.
std::string HorizontalRun(int length);

// The key letter of a language line: its first byte, lower-cased; empty
// when the line is empty, so that no key matches it.
std::string KeyLetter(const LanguageTable& language, Text letterLine);
std::string YesLetter(const LanguageTable& language);
std::string NoLetter(const LanguageTable& language);

// Whether a lower-cased key is `letter`; an empty letter matches no key, and
// a two-byte key never matches a one-byte letter.
bool IsKey(const Key& key, std::string_view letter);

// The first byte of a language line as it stands, for showing the letter.
std::string ShownLetter(const LanguageTable& language, Text letterLine);

}  // namespace zelphoria
