#pragma once
// Code page 437, the PC's character set, to Unicode and back. Every byte has
// a visible glyph, control bytes included, so a byte shown through this
// table can never act as a control on a terminal.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelphoria {

// The character a byte shows as on the PC's screen: 0 as a blank, 1 to 31
// and 127 as their glyphs (1 is U+263A, 127 is U+2302), 255 as U+00A0.
char32_t Cp437ToUnicode(unsigned char byte);

// The byte that shows `character`, when the code page has one. ASCII stays
// itself (U+0020 gives 32, not 0); the glyphs of 1 to 31 and 127 give those
// bytes; U+00A0 gives 255.
std::optional<unsigned char> UnicodeToCp437(char32_t character);

// The key a character typed on a UTF-8 terminal gives: its byte, from 128
// up. The code page's glyphs of control bytes and ASCII (such as U+263A for
// 1) give none, nor does a character the code page lacks.
std::optional<unsigned char> TypedCharacterKey(char32_t character);

// The printable ASCII byte that stands for `byte` on a terminal without the
// code page, one for one so that columns stay: ASCII's printable bytes as
// themselves, the line drawing (179 to 218) as '-', '|' or '+', a letter
// with an accent as its letter (130, e acute, as 'e'), 255 (a no-break
// space) as a blank, anything else as '?'. Control bytes (below 32, and
// 127) are no characters: they give '?' too.
char Cp437ToAscii(unsigned char byte);

void AppendUtf8(std::string& out, char32_t character);

// The first UTF-8 character of `bytes`: `length` 0 when the bytes end inside
// it; a malformed start gives U+FFFD with length 1.
struct Utf8Char {
  char32_t character = 0;
  std::size_t length = 0;
};
Utf8Char DecodeUtf8(std::string_view bytes);

}  // namespace zelphoria
