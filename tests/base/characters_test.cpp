#include "base/characters.h"

#include <gtest/gtest.h>

#include <string>

namespace zelphoria::testing {
namespace {

TEST(LowerCase, TurnsAsciiAndSevenCodePageCapitals) {
  EXPECT_EQ(LowerCase("AZaz09["), "azaz09[");
  EXPECT_EQ(LowerCase("\x80\x8e\x8f\x90\x99\x9a\xa5\x81"), "\x87\x84\x86\x82\x94\x81\xa4\x81");
}

// File names and drop-file words: the code page's capitals stay as they are.
TEST(AsciiLower, TurnsOnlyAToZ) {
  EXPECT_EQ(AsciiLower("ZELPA.DAT@[`{"), "zelpa.dat@[`{");
  EXPECT_EQ(AsciiLower("\x80\x8e\xa5"), "\x80\x8e\xa5");
}

TEST(BlankControlBytes, BlanksBytesBelow32And127AndKeepsTheLength) {
  EXPECT_EQ(BlankControlBytes(std::string("a\0b\x1b[\r\x7f\x80~", 9)), "a b [  \x80~");
}

// Each range of what steers instead of showing, at both of its ends, and
// the characters just beside it, which show.
TEST(MayNotGoOutRaw, TakesEachRangeToItsEndsAndNoNeighbour) {
  const struct {
    char32_t character;
    bool steers;
  } cases[] = {
      {0x00, true},    {0x1F, true},   {0x20, false},   {0x7E, false},    // C0
      {0x7F, true},    {0x80, true},   {0x9F, true},    {0xA0, false},    // DEL, C1
      {0x061B, false}, {0x061C, true}, {0x061D, false},                   // Arabic letter mark
      {0x200A, false}, {0x200B, true}, {0x200F, true},  {0x2010, false},  // zero-width, LRM, RLM
      {0x2027, false}, {0x2028, true}, {0x202E, true},  {0x202F, false},  // separators, overrides
      {0x2065, false}, {0x2066, true}, {0x2069, true},  {0x206A, false},  // isolates
      {0xFEFE, false}, {0xFEFF, true}, {0xFF00, false},                   // byte-order mark
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MayNotGoOutRaw(c.character), c.steers)
        << "U+" << std::hex << static_cast<unsigned>(c.character);
  }
}

}  // namespace
}  // namespace zelphoria::testing
