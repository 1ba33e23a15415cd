#include "text/characters.h"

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

}  // namespace
}  // namespace zelphoria::testing
