#include <gtest/gtest.h>

#include <string>

#include "base/cp437.h"

namespace zelphoria {
namespace {

struct GlyphCase {
  unsigned char byte;
  char32_t character;
};

class Cp437Glyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Cp437Glyph, MapsTheByteAndBack) {
  const GlyphCase& c = GetParam();
  EXPECT_EQ(Cp437ToUnicode(c.byte), c.character);
  if (c.byte != 0) {
    EXPECT_EQ(UnicodeToCp437(c.character), c.byte);
  }
}

INSTANTIATE_TEST_SUITE_P(SpotChecks, Cp437Glyph,
                         ::testing::Values(GlyphCase{0, U' '}, GlyphCase{1, U'\u263A'},
                                           GlyphCase{13, U'\u266A'}, GlyphCase{26, U'\u2192'},
                                           GlyphCase{27, U'\u2190'}, GlyphCase{65, U'A'},
                                           GlyphCase{127, U'\u2302'}, GlyphCase{128, U'\u00C7'},
                                           GlyphCase{179, U'\u2502'}, GlyphCase{193, U'\u2534'},
                                           GlyphCase{194, U'\u252C'}, GlyphCase{196, U'\u2500'},
                                           GlyphCase{197, U'\u253C'}, GlyphCase{224, U'\u03B1'},
                                           GlyphCase{255, U'\u00A0'}),
                         [](const auto& info) { return "Byte" + std::to_string(info.param.byte); });

TEST(Cp437, NoByteShowsAsAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t character = Cp437ToUnicode(static_cast<unsigned char>(byte));
    EXPECT_FALSE(character < 0x20 || (character >= 0x7F && character < 0xA0)) << byte;
  }
}

// The painter shows a byte as the UTF-8 of its glyph, and the keyboard turns
// a typed character back into its byte: every byte but 0 survives the trip.
TEST(Cp437, EveryByteSurvivesTheTripThroughUtf8) {
  std::string shown;
  AppendUtf8(shown, Cp437ToUnicode(0xC4));
  AppendUtf8(shown, Cp437ToUnicode(0xB3));
  EXPECT_EQ(shown, "\u2500\u2502");
  for (int byte = 1; byte < 256; ++byte) {
    std::string utf8;
    AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(byte)));
    const Utf8Char typed = DecodeUtf8(utf8);
    EXPECT_EQ(typed.length, utf8.size()) << byte;
    EXPECT_EQ(UnicodeToCp437(typed.character), static_cast<unsigned char>(byte)) << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // no euro sign
  const Utf8Char malformed = DecodeUtf8("\xFF");
  EXPECT_EQ(malformed.character, U'\uFFFD');
  EXPECT_EQ(malformed.length, 1u);
}

// A terminal without the code page: the line drawing keeps its shape, read
// off the glyph, so the board's rules and joints still line up.
TEST(Cp437ToAscii, DrawsTheLinesByTheirShape) {
  for (int byte = 179; byte <= 218; ++byte) {
    const char32_t glyph = Cp437ToUnicode(static_cast<unsigned char>(byte));
    ASSERT_TRUE(glyph >= 0x2500 && glyph <= 0x257F) << byte;
    char shape = '+';
    if (glyph == U'\u2500' || glyph == U'\u2550') shape = '-';
    if (glyph == U'\u2502' || glyph == U'\u2551') shape = '|';
    EXPECT_EQ(Cp437ToAscii(static_cast<unsigned char>(byte)), shape) << byte;
  }
}

TEST(Cp437ToAscii, GivesLettersTheirLetterAndAnythingElseAQuestionMark) {
  const struct {
    unsigned char byte;
    char ascii;
  } cases[] = {
      {'A', 'A'}, {'~', '~'}, {' ', ' '}, {128, 'C'}, {129, 'u'}, {130, 'e'},
      {142, 'A'}, {144, 'E'}, {152, 'y'}, {154, 'U'}, {160, 'a'}, {165, 'N'},
      {225, 's'}, {255, ' '}, {155, '?'}, {176, '?'}, {219, '?'}, {224, '?'},
      {248, '?'}, {7, '?'},   {27, '?'},  {127, '?'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToAscii(c.byte), c.ascii) << int(c.byte);
  for (int byte = 0; byte < 256; ++byte) {
    const char ascii = Cp437ToAscii(static_cast<unsigned char>(byte));
    EXPECT_TRUE(ascii >= ' ' && ascii <= '~') << byte;
  }
}

}  // namespace
}  // namespace zelphoria
