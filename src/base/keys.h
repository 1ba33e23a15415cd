#pragma once
// A key as the door reads it, from the caller's line or the local keyboard,
// and the keys that are acted on by name.

#include <string>
#include <string_view>

#include "base/characters.h"

namespace zelphoria {

// "" for no key, one byte, or byte 0 and the PC's scan code of a cursor or
// function key.
using Key = std::string;

namespace keys {
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view backspace = "\b";
// DEL, which many terminals send for Backspace.
inline constexpr std::string_view del = "\x7f";
inline constexpr std::string_view escape = "\x1b";
}  // namespace keys

// Backspace, whichever byte the caller's terminal sends for it.
inline bool IsBackspace(const Key& key) { return key == keys::backspace || key == keys::del; }

// The PC's scan codes of the keys a terminal can send.
namespace scan {
enum : unsigned char {
  shiftTab = 15,
  f1 = 59,
  f2 = 60,
  f3 = 61,
  f4 = 62,
  f5 = 63,
  f6 = 64,
  f7 = 65,
  f8 = 66,
  f9 = 67,
  f10 = 68,
  home = 71,
  up = 72,
  pageUp = 73,
  left = 75,
  right = 77,
  end = 79,
  down = 80,
  pageDown = 81,
  insert = 82,
  deleteKey = 83,
  f11 = 133,
  f12 = 134,
};
}  // namespace scan

// A cursor or function key: byte 0 and its scan code.
inline Key Extended(unsigned char scanCode) { return Key{'\0', static_cast<char>(scanCode)}; }

inline bool IsDigitKey(const Key& key) { return key.size() == 1 && IsDigit(key[0]); }

}  // namespace zelphoria
