#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "base/cp437.h"
#include "fake_host.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria::testing {
namespace {

// The writes are a list so that a case can split an escape sequence between two of them.
struct OutputCase {
  std::string name;
  std::vector<std::string> writes;  // the door's writes, in order
  std::string sent;                 // what the UTF-8 terminal gets, all writes joined
};

void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class Utf8OutputCases : public ::testing::TestWithParam<OutputCase> {};

TEST_P(Utf8OutputCases, SendsTheGlyphsAndHomesAfterEachClear) {
  // One object for all the writes of a case: with a new one for each, the clear split as ESC [ and
  // 2J would go unnoticed and get no home.
  Utf8Output output;
  std::string sent;
  for (const std::string& write : GetParam().writes) sent += output.Translate(write);
  EXPECT_EQ(sent, GetParam().sent);
}

// ESC [ H must come directly after the J that completes a clear, before any later text. ESC [ 12J
// contains "2J" but is no clear. In ESC [ ESC [ 2J the second ESC starts the match afresh, so that
// clear still gets its home.
INSTANTIATE_TEST_SUITE_P(
    Utf8Output, Utf8OutputCases,
    ::testing::Values(
        OutputCase{
            "AsciiAndControlsPass", {"Ab 1\x1b[0;36m\n\r\b\x7f"}, "Ab 1\x1b[0;36m\n\r\b\x7f"},
        OutputCase{"BoxDrawingAndAccents",
                   {"\xc4\xb3\xc2\xc1\xc5 Caf\x82 \x9c\xff"},
                   "\u2500\u2502\u252c\u2534\u253c Caf\u00e9 \u00a3\u00a0"},
        OutputCase{
            "ClearThenHome", {"\x1b[2J\x1b[0;1;34mTitle\r"}, "\x1b[2J\x1b[H\x1b[0;1;34mTitle\r"},
        OutputCase{"EveryClear", {"\x1b[2Ja\x1b[2J\r"}, "\x1b[2J\x1b[Ha\x1b[2J\x1b[H\r"},
        OutputCase{"ClearSplitAcrossWrites", {"x\x1b[", "2J\r"}, "x\x1b[2J\x1b[H\r"},
        OutputCase{"OtherSequencesAlone",
                   {"\x1b[2;1H\x1b[2K\x1b[\x1b[2J\x1b[12J"},
                   "\x1b[2;1H\x1b[2K\x1b[\x1b[2J\x1b[H\x1b[12J"}),
    [](const auto& info) { return info.param.name; });

// Bytes 128 to 255 each become their glyph, which the operator's console
// shows for the same byte.
TEST(Utf8Output, EveryHighByteGoesOutAsItsConsoleGlyph) {
  Utf8Output output;
  // The counter is an int because an unsigned char could never reach 256 and the loop wouldn't
  // end.
  for (int byte = 128; byte < 256; ++byte) {
    std::string glyph;
    AppendUtf8(glyph, Cp437ToUnicode(static_cast<unsigned char>(byte)));
    EXPECT_EQ(output.Translate(std::string(1, static_cast<char>(byte))), glyph) << byte;
  }
}

// Typed may hold more bytes than keys, since a character takes up to four bytes and gives one key
// or none.
struct InputCase {
  std::string name;
  std::string typed;  // bytes from the caller's UTF-8 terminal
  std::string keys;   // the keys the door gets
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class Utf8InputCases : public ::testing::TestWithParam<InputCase> {};

TEST_P(Utf8InputCases, GivesCodePageKeys) {
  Utf8Input input;
  std::string keys;
  for (const char byte : GetParam().typed) {
    // Take gives nothing while a character is incomplete or when it has no key. The test is for
    // presence, not value, so a typed NUL still counts as a key.
    if (const auto key = input.Take(static_cast<unsigned char>(byte))) {
      keys.push_back(static_cast<char>(*key));
    }
  }
  EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Utf8Input, Utf8InputCases,
    ::testing::Values(InputCase{"AsciiAndControlsAsTheyAre", std::string("ab\r\x1b[A\b\0", 8),
                                std::string("ab\r\x1b[A\b\0", 8)},
                      InputCase{"DeleteIsBackspace", "ab\x7f", "ab\b"},
                      InputCase{"AccentedLetters", "r\u00e9sum\u00e9 \u00c9\u00f1\u00a3",
                                "r\x82sum\x82 \x90\xa4\x9c"},
                      InputCase{"ThreeByteCharacters", "\u2500\u2502\u00a0", "\xc4\xb3\xff"},
                      InputCase{"NoCodePageByteIsIgnored", "a\u20ac\U0001F600b", "ab"},
                      InputCase{"ControlGlyphsAreIgnored", "\u263a\u2302x", "x"},
                      InputCase{"IncompleteBeforeAKey",
                                "\xc3"
                                "a\xe2\x94"
                                "b\xf0\x9f\x98\r",
                                "ab\r"},
                      InputCase{"IncompleteBeforeDelete", "\xc3\x7f", "\b"},
                      InputCase{"IncompleteBeforeAnotherCharacter", "\xe2\xc3\xa9", "\x82"},
                      InputCase{"StrayAndInvalidBytesAreIgnored",
                                "\xa9\xc0\xaf\xff\xfe"
                                "a",
                                "a"},
                      InputCase{"OverlongAndSurrogateAreIgnored", "\xe0\x80\xa9\xed\xa0\x80z", "z"},
                      // é and a box line in four bytes, which each would give
                      // a code-page key were they taken.
                      InputCase{"FourByteOverlongIsIgnored", "\xf0\x80\x83\xa9\xf0\x82\x94\x80z",
                                "z"}),
    [](const auto& info) { return info.param.name; });

// The wrapped line: one write for each write, and a key for each character
// however the bytes arrive.
TEST(Utf8CallerLine, FiltersBothWaysAndKeepsOneWritePerWrite) {
  FakeClock clock;
  auto fake = std::make_unique<FakePort>(clock);
  // Taken before the move, since fake is null afterwards. The wrapper then owns the port, so this
  // reference must not be used once it is gone.
  FakePort& line = *fake;
  const std::unique_ptr<CallerLine> port = ForCallerTerminal(CallerTerminal::utf8, std::move(fake));
  port->Write("\x1b[2J\xc4\r");
  port->Write("x\r");
  // The home travels inside the write that held the clear; it must not become a third write.
  EXPECT_EQ(line.writes, (std::vector<std::string>{"\x1b[2J\x1b[H\u2500\r", "x\r"}));

  // The first half of an accented e: a byte has arrived, but there is no key to give yet.
  line.Receive("\xc3");
  EXPECT_EQ(port->ReadByte(), std::nullopt);
  // A9 completes that letter. The three bytes of the euro sign follow, then delete and "a": six
  // bytes for three keys.
  line.Receive(
      "\xa9\xe2\x82\xac\x7f"
      "a");
  // Half of this key came before the earlier empty read, so an empty result must not discard the
  // bytes already taken.
  EXPECT_EQ(port->ReadByte(), 0x82);
  EXPECT_EQ(port->ReadByte(), 8);  // the euro sign gave no key
  EXPECT_EQ(port->ReadByte(), 'a');
  EXPECT_EQ(port->ReadByte(), std::nullopt);
}

TEST(Utf8CallerLine, TheDefaultTerminalGetsTheLineItself) {
  FakeClock clock;
  auto fake = std::make_unique<FakePort>(clock);
  CallerLine* const line = fake.get();
  // Compares addresses, so even a wrapper that changed nothing would fail. The returned pointer
  // owns the port and is destroyed at the end of this statement, leaving line dangling.
  EXPECT_EQ(ForCallerTerminal(CallerTerminal::cp437, std::move(fake)).get(), line);
}

// The spellings boards give for the caller's character set, as they are.
TEST(ParseCallerTerminal, TakesEachSpellingInAnyCaseAndNamesWhatItRefuses) {
  const struct {
    std::string value;
    std::optional<CallerTerminal> terminal;
    std::string refusal;
    bool probe = false;
  } cases[] = {
      {"auto", CallerTerminal::cp437, "", true},
      {"AUTO", CallerTerminal::cp437, "", true},
      {"utf8", CallerTerminal::utf8, ""},
      {"UTF8", CallerTerminal::utf8, ""},
      {"utf-8", CallerTerminal::utf8, ""},
      {"UTF-8", CallerTerminal::utf8, ""},
      {"cp437", CallerTerminal::cp437, ""},
      {"CP437", CallerTerminal::cp437, ""},
      {"ascii", CallerTerminal::ascii, ""},
      {"us-ascii", CallerTerminal::ascii, ""},
      {"US-ASCII", CallerTerminal::ascii, ""},
      {"utf8 ", std::nullopt, "\"utf8 \" is not known (auto, cp437, utf8 or ascii)"},
      {"", std::nullopt, "\"\" is not known (auto, cp437, utf8 or ascii)"},
  };
  for (const auto& c : cases) {
    const CallerTerminalName name = ParseCallerTerminal(c.value);
    EXPECT_EQ(name.terminal, c.terminal) << c.value;
    EXPECT_EQ(name.refusal, c.refusal) << c.value;
    EXPECT_EQ(name.probe, c.probe) << c.value;
  }
}

}  // namespace
}  // namespace zelphoria::testing
