#include "base/characters.h"

namespace zelphoria {
namespace {

unsigned char Cp437Lower(unsigned char byte) {
  switch (byte) {
    case 128:
      return 135;
    case 142:
      return 132;
    case 143:
      return 134;
    case 144:
      return 130;
    case 153:
      return 148;
    case 154:
      return 129;
    case 165:
      return 164;
    default:
      return byte;
  }
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& byte : lower) byte = AsciiLower(byte);
  return lower;
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& byte : lower) {
    byte = static_cast<char>(Cp437Lower(static_cast<unsigned char>(AsciiLower(byte))));
  }
  return lower;
}

std::string BlankControlBytes(std::string_view text) {
  std::string shown(text);
  for (char& byte : shown) {
    if (IsControlByte(byte)) byte = ' ';
  }
  return shown;
}

}  // namespace zelphoria
