#pragma once
// Bytes taken as characters, never through a locale: file names, drop-file
// fields and keys are compared byte for byte.

#include <string>
#include <string_view>

namespace zelphoria {

constexpr bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

// A to Z to a to z; every other byte stays.
constexpr char AsciiLower(char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a') : byte;
}
std::string AsciiLower(std::string_view text);

// As AsciiLower, and the seven code-page-437 capitals that have a small
// form (such as 142 to 132) to it.
std::string LowerCase(std::string_view text);

// Bytes below 32, and 127: they steer a terminal instead of showing.
constexpr bool IsControlByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 32 || value == 127;
}

// Characters that steer a terminal or the text around them instead of
// showing, so text for the outside (the log, JSON) never carries them raw:
// the control bytes, the C1 controls, the Arabic letter mark, the zero-width
// and directional marks, the bidirectional embeddings, overrides and
// isolates, the line and paragraph separators, the byte-order mark.
constexpr bool MayNotGoOutRaw(char32_t character) {
  return (character < 128 && IsControlByte(static_cast<char>(character))) ||
         (character >= 0x80 && character <= 0x9F) || character == 0x061C ||
         (character >= 0x200B && character <= 0x200F) ||
         (character >= 0x2028 && character <= 0x202E) ||
         (character >= 0x2066 && character <= 0x2069) || character == 0xFEFF;
}

// `text` with each control byte a blank, so that its length and columns stay.
std::string BlankControlBytes(std::string_view text);

// A byte inside a UTF-8 character, after its lead byte.
constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace zelphoria
