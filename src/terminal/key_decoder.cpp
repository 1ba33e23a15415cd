#include "terminal/key_decoder.h"

#include <charconv>
#include <optional>

#include "base/cp437.h"
#include "base/keys.h"

namespace zelphoria {

namespace {

constexpr char escape = 27;

// The keys named by a final letter, after CSI or SS3.
std::optional<unsigned char> LetterKey(char letter) {
  switch (letter) {
    case 'A':
      return scan::up;
    case 'B':
      return scan::down;
    case 'C':
      return scan::right;
    case 'D':
      return scan::left;
    case 'H':
      return scan::home;
    case 'F':
      return scan::end;
    case 'P':
      return scan::f1;
    case 'Q':
      return scan::f2;
    case 'R':
      return scan::f3;
    case 'S':
      return scan::f4;
    case 'Z':
      return scan::shiftTab;
    default:
      return std::nullopt;
  }
}

// The keys of ESC [ n ~ (VT220, xterm, rxvt, the Linux console, tmux).
std::optional<unsigned char> NumberedKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return scan::home;
    case 2:
      return scan::insert;
    case 3:
      return scan::deleteKey;
    case 4:
    case 8:
      return scan::end;
    case 5:
      return scan::pageUp;
    case 6:
      return scan::pageDown;
    case 11:
      return scan::f1;
    case 12:
      return scan::f2;
    case 13:
      return scan::f3;
    case 14:
      return scan::f4;
    case 15:
      return scan::f5;
    case 17:
      return scan::f6;
    case 18:
      return scan::f7;
    case 19:
      return scan::f8;
    case 20:
      return scan::f9;
    case 21:
      return scan::f10;
    case 23:
      return scan::f11;
    case 24:
      return scan::f12;
    default:
      return std::nullopt;
  }
}

// The first parameter of a control sequence; a modifier after ';' (shift,
// control, alt) is ignored, so a modified key is the key itself.
std::optional<int> FirstParameter(std::string_view parameters) {
  const std::string_view first = parameters.substr(0, parameters.find(';'));
  if (first.empty()) return std::nullopt;
  int number = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
  if (error != std::errc() || end != first.data() + first.size()) return -1;
  return number;
}

std::string ControlSequenceKey(std::string_view parameters, char finalByte) {
  const std::optional<int> number = FirstParameter(parameters);
  std::optional<unsigned char> scan;
  if (finalByte == '~') {
    if (number) scan = NumberedKey(*number);
  } else if (!number || *number == 1) {
    scan = LetterKey(finalByte);
  }
  return scan ? Extended(*scan) : std::string();
}

DecodedKey LoneEscape() { return {std::string(1, escape), 1}; }

DecodedKey Incomplete(bool final) { return final ? LoneEscape() : DecodedKey{}; }

// ESC [ parameters intermediates final.
DecodedKey DecodeControlSequence(std::string_view pending, bool final) {
  if (pending.size() >= 3 && pending[2] == '[') {  // the Linux console's F1 to F5
    if (pending.size() < 4) return Incomplete(final);
    const char letter = pending[3];
    if (letter >= 'A' && letter <= 'E')
      return {Extended(static_cast<unsigned char>(scan::f1 + (letter - 'A'))), 4};
    return {{}, 4};
  }
  std::size_t at = 2;
  while (at < pending.size() && pending[at] >= 0x30 && pending[at] <= 0x3F) ++at;
  const std::size_t parametersEnd = at;
  while (at < pending.size() && pending[at] >= 0x20 && pending[at] <= 0x2F) ++at;
  if (at == pending.size()) return Incomplete(final);
  const char finalByte = pending[at];
  if (finalByte < 0x40 || finalByte > 0x7E) return LoneEscape();  // not a sequence
  if (parametersEnd != at) return {{}, at + 1};  // intermediates: no PC key has them
  return {ControlSequenceKey(pending.substr(2, parametersEnd - 2), finalByte), at + 1};
}

// ESC O letter.
DecodedKey DecodeSingleShift(std::string_view pending, bool final) {
  if (pending.size() < 3) return Incomplete(final);
  const char letter = pending[2];
  if (letter == 'M') return {"\r", 3};  // Enter on the keypad
  const std::optional<unsigned char> scan = LetterKey(letter);
  return {scan ? Extended(*scan) : std::string(), 3};
}

DecodedKey DecodeEscape(std::string_view pending, bool final) {
  if (pending.size() < 2) return Incomplete(final);
  if (pending[1] == '[') return DecodeControlSequence(pending, final);
  if (pending[1] == 'O') return DecodeSingleShift(pending, final);
  return LoneEscape();  // Escape, then another key
}

// A character from a UTF-8 terminal: its code-page-437 byte. A byte that is
// no UTF-8 comes from a terminal sending the code page itself, and stays.
DecodedKey DecodeCharacter(std::string_view pending, bool final) {
  const Utf8Char next = DecodeUtf8(pending);
  if (next.length == 0) return final ? DecodedKey{{}, pending.size()} : DecodedKey{};
  if (next.character == 0xFFFD && next.length == 1) return {std::string(1, pending[0]), 1};
  const std::optional<unsigned char> byte = TypedCharacterKey(next.character);
  if (!byte) return {{}, next.length};
  return {std::string(1, static_cast<char>(*byte)), next.length};
}

}  // namespace

DecodedKey DecodeKey(std::string_view pending, bool final) {
  if (pending.empty()) return {};
  const auto first = static_cast<unsigned char>(pending[0]);
  if (first == escape) return DecodeEscape(pending, final);
  if (first == 127) return {"\b", 1};
  if (first < 128) return {std::string(1, pending[0]), 1};
  return DecodeCharacter(pending, final);
}

}  // namespace zelphoria
