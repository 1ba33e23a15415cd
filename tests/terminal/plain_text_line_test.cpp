// The plain-text form: the screens' ANSI writes as a terminal without ANSI
// gets them. The cases are the screens' own writes, each ending in the lone
// CR of every remote write.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fake_host.h"
#include "terminal/plain_text_line.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria::testing {
namespace {

struct PlainCase {
  std::string name;
  std::vector<std::string> writes;  // the door's writes, in order
  std::string sent;                 // what the terminal gets, all writes joined
};

void PrintTo(const PlainCase& c, std::ostream* out) { *out << c.name; }

class PlainTextCases : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainTextCases, SendsTheScreenALineAtATime) {
  PlainTextOutput output;
  std::string sent;
  for (const std::string& write : GetParam().writes) sent += output.Translate(write);
  EXPECT_EQ(sent, GetParam().sent);
}

const std::string menuTitle = "\x1b[2J\x1b[0;1;34mZelphoria\x1b[0m\x1b[3;1H\r";

INSTANTIATE_TEST_SUITE_P(
    PlainTextOutput, PlainTextCases,
    ::testing::Values(
        // The clear ends what the board left on the line; the move to row 3
        // keeps row 2 as a blank line; the padding before the digit is sent.
        PlainCase{
            "MenuTitleAndCategories",
            {menuTitle, std::string(23, ' ') + "1\x1b[1;30m) \x1b[0;36mCars\x1b[0m\n\r", "\n\r"},
            "\r\n\r\nZelphoria\r\n\r\n" + std::string(23, ' ') + "1) Cars"},
        PlainCase{"ClearAfterAClearEndsNoLineTwice",
                  {menuTitle, "\x1b[2J\x1b[1;34mRemove Ads\x1b[0m\x1b[3;1H\r"},
                  "\r\n\r\nZelphoria\r\n\r\nRemove Ads"},
        // A board row: the left column's blanks lead up to the separator and
        // are sent; the footer's lines and joints keep their shape.
        PlainCase{"BoardRowAndFooter",
                  {"Car for sale" + std::string(26, ' ') + "\x1b[1;30m\xb3\x1b[0mCaf\x82\n\r",
                   "\x1b[1;30m101\xc4\xc4\x1b[34mJoe\x1b[30m\xc1\xc4\xc4\xc4\x1b[0m\n\r"},
                  "\r\nCar for sale" + std::string(26, ' ') + "|Cafe\r\n101--Joe+---"},
        // The blue field and the drawn cursor print nothing; the echo does.
        // Backspace redraws the cursor one cell back: BS, blank, BS.
        PlainCase{"AdLineTypedWithABackspace",
                  {"\x1b[5;1HEnter your ad (3 lines) now.\n\r",
                   "\x1b[6;1H\x1b[0;44m" + std::string(38, ' ') + "\r",
                   "\x1b[6;1H\x1b[5;44m_ \x1b[0;44m\r", "\x1b[6;1HH\r",
                   "\x1b[6;2H\x1b[5;44m_ \x1b[0;44m\r", "\x1b[6;2Hi\r",
                   "\x1b[6;3H\x1b[5;44m_ \x1b[0;44m\r", "\x1b[6;2H\x1b[5;44m_ \x1b[0;44m\r",
                   "\x1b[6;2Ho\r", "\x1b[6;3H\x1b[5;44m_ \x1b[0;44m\r", "\x1b[0;44m\x1b[6;3H \r",
                   "\x1b[7;1H\x1b[0;44m" + std::string(38, ' ') + "\r",
                   "\x1b[7;1H\x1b[5;44m_ \x1b[0;44m\r"},
                  "\r\n\r\n\r\nEnter your ad (3 lines) now.\r\nHi\b \bo\r\n"},
        // The number field: the cursor stands after the prompt's blank; two
        // Backspaces after three digits take back two of them.
        PlainCase{"AdNumberFieldWithTwoBackspaces",
                  {"\x1b[2J\x1b[1;34mRemove Ads\x1b[0m\x1b[3;1H\r", "Ad # to remove: \r",
                   "\x1b[3;17H\x1b[5;44m_\x1b[0;44m  \r", "\x1b[3;17H1\r",
                   "\x1b[3;18H\x1b[5;44m_\x1b[0;44m \r", "\x1b[3;18H2\r",
                   "\x1b[3;19H\x1b[5;44m_\x1b[0;44m\r", "\x1b[3;19H3\r",
                   "\x1b[3;19H\x1b[5;44m_\x1b[0;44m\r", "\x1b[3;18H\x1b[5;44m_\x1b[0;44m \r",
                   "\x1b[3;18H4\r"},
                  "\r\n\r\nRemove Ads\r\n\r\nAd # to remove: 123\b \b\b \b4"},
        // The answer drawn over the question goes on a line of its own.
        PlainCase{"AnswerOverTheQuestion",
                  {"\x1b[8;1HJoe\r", "\n\r", "\n\r", "Are you sure? (y/n)\n\r",
                   "\x1b[10;1HAd removed!" + std::string(53, ' ') + "\n\r"},
                  "\r\n\r\n\r\nJoe\r\n\r\nAre you sure? (y/n)\r\nAd removed!"},
        PlainCase{"SequenceSplitAcrossWrites",
                  {"\x1b[", "1;3", "6mA\x1b", "[0m\x1b[2", "J"},
                  "\r\nA\r\n\r\n"},
        PlainCase{"ReportsAndModesAskNothing",
                  {"\x1b[6n\x1b[?25l\x1b[K\x1b"
                   "cOK"},
                  "\r\nOK"},
        PlainCase{"ControlBytesAndDelAreDropped",
                  {"a\x07\tb\x7f\x1b\x01"
                   "c"},
                  "\r\nabc"},
        PlainCase{"FarRowsKeepTwoBlankLines",
                  {"top\x1b[20;1Hdown\x1b[2;1Hup"},
                  "\r\ntop\r\n\r\n\r\ndown\r\nup"},
        // A sysop's blinking text is text; only the underscore is the cursor.
        PlainCase{"BlinkingTextIsShown", {"\x1b[5mNew!\x1b[0m"}, "\r\nNew!"}),
    [](const auto& info) { return info.param.name; });

// Whatever the door sends, the terminal gets printable ASCII, CR, LF and
// BS only.
TEST(PlainTextOutput, SendsNothingButPrintableAsciiCrLfAndBs) {
  std::mt19937 random(26);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> kind(0, 3);
  PlainTextOutput output;
  for (int write = 0; write < 2000; ++write) {
    std::string bytes;
    for (int i = 0; i < 40; ++i) {
      // Mostly the bytes of sequences, so that their states are all reached.
      const char pieces[] = "\x1b[;0123456789HJmABCDf_\r\n\b ";
      bytes.push_back(kind(random) == 0 ? static_cast<char>(byte(random))
                                        : pieces[byte(random) % (sizeof pieces - 1)]);
    }
    for (const char sent : output.Translate(bytes)) {
      const auto value = static_cast<unsigned char>(sent);
      ASSERT_TRUE((value >= ' ' && value <= '~') || sent == '\r' || sent == '\n' || sent == '\b')
          << "byte " << int(value) << " for " << ::testing::PrintToString(bytes);
    }
  }
}

TEST(PlainTextCallerLine, TranslatesWritesAndPassesKeysAsTyped) {
  FakeClock clock;
  auto port = std::make_unique<FakePort>(clock);
  FakePort& raw = *port;
  raw.Receive("\x1b[A\x82\b");
  const std::unique_ptr<CallerLine> line =
      ForCallerTerminal(CallerTerminal::ascii, std::move(port));
  line->Write("\x1b[2J\x1b[0mZ\r");
  line->Write("\x1b[0m\r");  // nothing to print: no write at all
  EXPECT_EQ(raw.writes, std::vector<std::string>{"\r\n\r\nZ"});
  std::string keys;
  while (const auto key = line->ReadByte()) keys.push_back(static_cast<char>(*key));
  EXPECT_EQ(keys, "\x1b[A\x82\b");
}

// The drop file's word may come once the line is open: from then on the
// same line sends plain text, and closing it closes the line once.
TEST(CallerTerminalLine, TurnsToPlainTextWhileOpen) {
  FakeClock clock;
  RecordedLine recorded;
  auto line = std::make_unique<CallerTerminalLine>(std::make_unique<KeptPort>(clock, recorded),
                                                   CallerTerminal::cp437);
  line->Write("\x1b[0mA\r");
  line->Use(CallerTerminal::ascii);
  line->Write(
      "\x1b[2J\xc4"
      "B\r");
  line.reset();
  EXPECT_TRUE(recorded.closed);
  EXPECT_EQ(recorded.writes, (std::vector<std::string>{"\x1b[0mA\r", "\r\n\r\n-B"}));
}

// UTF-8 keys stay decoded once, whichever terminal the line turns to.
TEST(CallerTerminalLine, DecodesUtf8KeysOnceOnEveryTerminal) {
  for (const CallerTerminal terminal :
       {CallerTerminal::cp437, CallerTerminal::utf8, CallerTerminal::ascii}) {
    FakeClock clock;
    auto port = std::make_unique<FakePort>(clock);
    FakePort& raw = *port;
    CallerTerminalLine line(std::move(port), CallerTerminal::cp437, true);
    line.Use(terminal);
    raw.Receive("Caf\xc3\xa9");
    std::string keys;
    while (const auto key = line.ReadByte()) keys.push_back(static_cast<char>(*key));
    EXPECT_EQ(keys, "Caf\x82") << static_cast<int>(terminal);
  }
}

}  // namespace
}  // namespace zelphoria::testing
