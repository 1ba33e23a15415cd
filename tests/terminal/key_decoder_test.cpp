/*
 * Feeds byte strings to DecodeKey and checks both halves of its answer: the PC key and how many
 * input bytes it took. A table covers plain bytes, the escape sequences of several terminals and
 * UTF-8 characters; a sweep then tries short inputs exhaustively. The consumed count marks where
 * the next key starts: "\x1b[Axyz" gives Up after 3 bytes and leaves "xyz" for the next call.
 */
#include <gtest/gtest.h>

#include <string>

#include "terminal/key_decoder.h"

namespace zelphoria {
namespace {

// An extended key in its two-byte form, so Key(72) is byte 0 followed by 72. The braces build the
// string from a list of characters; made from a C string it would end at the zero byte and come
// out empty.
std::string Key(unsigned char scan) { return std::string{'\0', static_cast<char>(scan)}; }

struct KeyCase {
  const char* name;
  std::string bytes;
  // True when no more bytes will follow. It settles an unfinished prefix: "\x1b[1" waits while
  // this is false, but gives Escape and consumes 1 byte when it is true.
  bool final;
  std::string key;
  // Tells apart the two meanings of an empty key: 0 means wait for more bytes, while a positive
  // count means the input was swallowed, as "\x1b[99~" is with 5.
  std::size_t consumed;
};

class DecodeKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(DecodeKeys, GivesThePcKey) {
  const KeyCase& c = GetParam();
  const DecodedKey decoded = DecodeKey(c.bytes, c.final);
  EXPECT_EQ(decoded.key, c.key);
  EXPECT_EQ(decoded.consumed, c.consumed);
}

// Modifiers are counted but not reported: "\x1b[1;5A" gives the same key as "\x1b[A" and consumes
// 6 bytes instead of 3. When adding a case, split the literal if a hex digit follows an escape
// such as \x1b, since C++ would read that digit as part of the escape. Names must be unique, as
// they become the test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeKeys,
    ::testing::Values(
        KeyCase{"Letter", "ab", false, "a", 1}, KeyCase{"Enter", "\r", false, "\r", 1},
        KeyCase{"DeleteIsBackspace", "\x7f", false, "\b", 1},
        KeyCase{"Backspace", "\b", false, "\b", 1}, KeyCase{"ControlC", "\x03", false, "\x03", 1},
        KeyCase{"Nothing", "", true, "", 0}, KeyCase{"EscapeWaitsForMore", "\x1b", false, "", 0},
        KeyCase{"LoneEscape", "\x1b", true, "\x1b", 1},
        KeyCase{"EscapeThenLetter", "\x1bx", false, "\x1b", 1},
        KeyCase{"TwoEscapes", "\x1b\x1b", false, "\x1b", 1},
        KeyCase{"Up", "\x1b[A", false, Key(72), 3}, KeyCase{"Down", "\x1b[B", false, Key(80), 3},
        KeyCase{"Right", "\x1b[C", false, Key(77), 3}, KeyCase{"Left", "\x1b[D", false, Key(75), 3},
        KeyCase{"UpApplication", "\x1bOA", false, Key(72), 3},
        KeyCase{"LeftApplication", "\x1bOD", false, Key(75), 3},
        KeyCase{"ControlUp", "\x1b[1;5A", false, Key(72), 6},
        KeyCase{"HomeXterm", "\x1b[H", false, Key(71), 3},
        KeyCase{"EndXterm", "\x1b[F", false, Key(79), 3},
        KeyCase{"HomeApplication", "\x1bOH", false, Key(71), 3},
        KeyCase{"HomeVt", "\x1b[1~", false, Key(71), 4},
        KeyCase{"EndVt", "\x1b[4~", false, Key(79), 4},
        KeyCase{"HomeRxvt", "\x1b[7~", false, Key(71), 4},
        KeyCase{"EndRxvt", "\x1b[8~", false, Key(79), 4},
        KeyCase{"Insert", "\x1b[2~", false, Key(82), 4},
        KeyCase{"Delete", "\x1b[3~", false, Key(83), 4},
        KeyCase{"ShiftDelete", "\x1b[3;2~", false, Key(83), 6},
        KeyCase{"PageUp", "\x1b[5~", false, Key(73), 4},
        KeyCase{"PageDown", "\x1b[6~", false, Key(81), 4},
        KeyCase{"F1Xterm", "\x1bOP", false, Key(59), 3},
        KeyCase{"F4Xterm", "\x1bOS", false, Key(62), 3},
        KeyCase{"F1Vt", "\x1b[11~", false, Key(59), 5},
        KeyCase{"F1LinuxConsole", "\x1b[[A", false, Key(59), 4},
        KeyCase{"F5LinuxConsole", "\x1b[[E", false, Key(63), 4},
        KeyCase{"ShiftF1", "\x1b[1;2P", false, Key(59), 6},
        KeyCase{"F5", "\x1b[15~", false, Key(63), 5}, KeyCase{"F6", "\x1b[17~", false, Key(64), 5},
        KeyCase{"F9", "\x1b[20~", false, Key(67), 5}, KeyCase{"F10", "\x1b[21~", false, Key(68), 5},
        KeyCase{"F11", "\x1b[23~", false, Key(133), 5},
        KeyCase{"F12", "\x1b[24~", false, Key(134), 5},
        KeyCase{"ShiftTab", "\x1b[Z", false, Key(15), 3},
        KeyCase{"KeyThenMore", "\x1b[Axyz", false, Key(72), 3},
        KeyCase{"HalfSequenceWaits", "\x1b[1", false, "", 0},
        KeyCase{"HalfSequenceIsEscape", "\x1b[1", true, "\x1b", 1},
        KeyCase{"HalfSingleShiftWaits", "\x1bO", false, "", 0},
        KeyCase{"UnknownNumberSwallowed", "\x1b[99~", false, "", 5},
        KeyCase{"FocusReportSwallowed", "\x1b[I", false, "", 3},
        KeyCase{"PrivateReplySwallowed", "\x1b[?1;2c", false, "", 7},
        KeyCase{"Utf8Letter", "\xc3\xa9", false, "\x82", 2},
        KeyCase{"Utf8Box", "\xe2\x94\x80", false, "\xc4", 3},
        KeyCase{"Utf8HalfWaits", "\xc3", false, "", 0},
        KeyCase{"Utf8HalfDropped", "\xc3", true, "", 1},
        KeyCase{"Utf8NotInTheCodePage", "\xe2\x82\xac", false, "", 3},
        KeyCase{"CodePageByteStays", "\x82", false, "\x82", 1}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace zelphoria

namespace zelphoria {
namespace {

// Once no more bytes are coming every input must give way, or the keyboard
// would wait on it for ever; and a key is one byte or byte 0 and a scan code.
TEST(DecodeKey, FinalBytesAlwaysMoveOnAndGiveWellFormedKeys) {
  // A failed ASSERT returns from this lambda only, so the loops go on to the remaining inputs.
  // Pass at least one byte: empty input consumes 0 even when final.
  const auto check = [](const std::string& bytes) {
    const DecodedKey decoded = DecodeKey(bytes, true);
    ASSERT_GE(decoded.consumed, 1u) << ::testing::PrintToString(bytes);
    ASSERT_LE(decoded.consumed, bytes.size());
    ASSERT_LE(decoded.key.size(), 2u);
    if (decoded.key.size() == 2) {
      ASSERT_EQ(decoded.key[0], '\0');
    }
  };
  // Each of the 65,536 byte pairs is tried bare, after Escape and after Escape with a bracket,
  // 196,608 inputs in all. The braced lists keep zero bytes in the strings.
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      check({static_cast<char>(first), static_cast<char>(second)});
      check({'\x1b', static_cast<char>(first), static_cast<char>(second)});
      check({'\x1b', '[', static_cast<char>(first), static_cast<char>(second)});
    }
  }
}

}  // namespace
}  // namespace zelphoria
