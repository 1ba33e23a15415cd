/*
 * Queues keys on a ScreenDoor, runs EnterAdText and checks the three lines it returns, the writes
 * sent to the caller byte for byte, and the cells left on the console. The keys must be queued
 * before the call, because the entry reads them while it runs and throws EndOfRun when they give
 * out too early. The write helpers rebuild the field, cursor and repair sequences that the tests
 * look for. Fixed positions in writes() count from the first field drawn, so an extra write
 * anywhere before them shifts them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "door/screens/screens.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

// Holds blanks only: the blue comes from the 44 that FieldWrite sends before them.
const std::string blueField = std::string(38, ' ');

std::string FieldWrite(int row) {
  return "\x1b[" + std::to_string(row) + ";1H\x1b[0;44m" + blueField + "\r";
}
// The cursor is two cells wide, a blinking underscore and a blinking blank, so at column n it also
// paints n + 1. At column 38 it spills onto 39, outside the field.
std::string CursorWrite(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H\x1b[5;44m_ \x1b[0;44m\r";
}
// The reset paints column 39 black again, and the second code brings blue back for what is written
// next.
std::string RepairWrite(int row) {
  return "\x1b[" + std::to_string(row) + ";39H\x1b[0m \x1b[0;44m\r";
}

// A cursor is drawn before each key is read, and the echo then overwrites it: H goes to column 1,
// the cursor to 2, i to 2, the cursor to 3. Enter blanks column 3 before the field of row 7 is
// drawn.
TEST(AdTextEntry, TypingHiAndEnterSendsFieldCursorsEchoesWipeAndTheNextField) {
  ScreenDoor screen;
  screen.Type("Hi\r\r\r");
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines, (std::array<std::string, 3>{"Hi", "", ""}));
  const std::vector<std::string> expected = {
      "\x1b[6;1H\x1b[0;44m" + blueField + "\r",
      "\x1b[6;1H\x1b[5;44m_ \x1b[0;44m\r",
      "\x1b[6;1HH\r",
      "\x1b[6;2H\x1b[5;44m_ \x1b[0;44m\r",
      "\x1b[6;2Hi\r",
      "\x1b[6;3H\x1b[5;44m_ \x1b[0;44m\r",
      "\x1b[0;44m\x1b[6;3H \r",
      "\x1b[7;1H\x1b[0;44m" + blueField + "\r",
  };
  const auto& writes = screen.writes();
  // Ends the test on a short list, since begin() + 8 would otherwise run past its end.
  ASSERT_GE(writes.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(writes.begin(), writes.begin() + 8), expected);
  EXPECT_EQ(writes.back(), "\x1b[0m\r");
}

TEST(AdTextEntry, DrawsBlueFieldsEchoAndCursorOnTheConsole) {
  ScreenDoor screen;
  screen.Type("Hi\rx\r\r");
  EnterAdText(screen.context());
  const ConsoleScreen& console = screen.console();
  EXPECT_EQ(screen.Row(6), "Hi");
  EXPECT_EQ(screen.Row(7), "x");
  for (int row = 6; row <= 8; ++row) {
    for (int column = 1; column <= 38; ++column) {
      EXPECT_EQ(console.cell(row, column).background, blue) << row << "," << column;
    }
    // The field must stop at column 38, with nothing blue beside it.
    EXPECT_EQ(console.cell(row, 39).background, black) << row;
  }
  EXPECT_EQ(console.cell(6, 1).foreground, lightGrey);
  EXPECT_FALSE(console.cell(6, 3).blink);  // the wipe after Enter
  EXPECT_EQ(console.foreground(), lightGrey);
  EXPECT_EQ(console.background(), black);
  EXPECT_FALSE(console.blink());
}

// No Enter is queued: the entry draws its cursor at column 3, waits for a third key and is ended
// there.
TEST(AdTextEntry, IdleCallerEndsTheRunWithTheBlinkingCursorShown) {
  ScreenDoor screen;
  screen.Type("ab");
  EXPECT_THROW(EnterAdText(screen.context()), EndOfRun);
  const ConsoleScreen& console = screen.console();
  EXPECT_EQ(console.cell(6, 3).character, '_');
  EXPECT_TRUE(console.cell(6, 3).blink);
  EXPECT_EQ(console.cell(6, 3).foreground, lightGrey);
  EXPECT_EQ(console.cell(6, 3).background, blue);
  // The cursor's second cell, a blank that blinks too.
  EXPECT_EQ(console.cell(6, 4).character, ' ');
  EXPECT_TRUE(console.cell(6, 4).blink);
  EXPECT_EQ(screen.writes().back(), CursorWrite(6, 3));
}

TEST(AdTextEntry, ThirtyEighthKeyEndsTheLineWithoutAWipe) {
  ScreenDoor screen;
  const std::string full(38, 'a');
  screen.Type(full + "b\r" + std::string(38, 'c'));
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines, (std::array<std::string, 3>{full, "b", std::string(38, 'c')}));
  const auto& writes = screen.writes();
  const auto echo38 = std::find(writes.begin(), writes.end(), "\x1b[6;38Ha\r");
  ASSERT_NE(echo38, writes.end());
  const auto at38 = static_cast<std::size_t>(echo38 - writes.begin());
  // A full line draws no cursor after its last echo, so there is nothing to wipe and the next
  // field follows at once.
  EXPECT_EQ(writes.at(at38 + 1), FieldWrite(7));
  EXPECT_EQ(writes.at(at38 + 2), CursorWrite(7, 1));
  EXPECT_EQ(CountWrites(writes, "\x1b[0;44m\x1b[6;39H \r"), 0);
  // The 38th key of line 3 ends the entry: nothing but the reset follows.
  EXPECT_EQ(writes.at(writes.size() - 2), "\x1b[8;38Hc\r");
  EXPECT_EQ(writes.back(), "\x1b[0m\r");
  EXPECT_EQ(screen.console().cell(6, 38).character, 'a');
  EXPECT_EQ(screen.console().cell(6, 39).background, black);
}

TEST(AdTextEntry, ColumnRightOfTheFieldIsRepairedOnlyWhenTheCursorIsAtColumn38) {
  ScreenDoor screen;
  // Line 1: 36 keys and Enter never puts the cursor on column 38.
  // Line 2: 37 keys put it there; Backspace cuts to 36 and goes to 37.
  screen.Type(std::string(36, 'a') + "\r" + std::string(37, 'b') + "\b\r\r");
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines[0], std::string(36, 'a'));
  EXPECT_EQ(lines[1], std::string(36, 'b'));
  const auto& writes = screen.writes();
  // After 36 keys the cursor stands at column 37 and its second cell is 38, still inside the
  // field.
  EXPECT_EQ(CountWrites(writes, RepairWrite(6)), 0);
  EXPECT_EQ(CountWrites(writes, RepairWrite(7)), 1);
  const auto repair = std::find(writes.begin(), writes.end(), RepairWrite(7));
  ASSERT_NE(repair, writes.end());
  const auto atRepair = static_cast<std::size_t>(repair - writes.begin());
  EXPECT_EQ(writes.at(atRepair - 1), CursorWrite(7, 38));
  // The cursor at 37 covers both the erased b and the old cursor's underscore at 38, so Backspace
  // needs no erasing write of its own.
  EXPECT_EQ(writes.at(atRepair + 1), CursorWrite(7, 37));
  EXPECT_EQ(writes.at(atRepair + 2), "\x1b[0;44m\x1b[7;37H \r");
  EXPECT_EQ(screen.console().cell(7, 39).background, black);
  EXPECT_EQ(screen.console().cell(7, 39).character, ' ');
}

TEST(AdTextEntry, BackspaceAtColumnOneRedrawsTheCursorAndNeverReachesTheLineBefore) {
  ScreenDoor screen;
  screen.Type("\bab\rc\b\bd\r\r");
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines, (std::array<std::string, 3>{"ab", "d", ""}));
  const auto& writes = screen.writes();
  EXPECT_EQ(writes.at(1), CursorWrite(6, 1));
  // Write 1 is the first cursor, and write 2 is the same cursor drawn again for the Backspace.
  EXPECT_EQ(writes.at(2), CursorWrite(6, 1));
  EXPECT_EQ(writes.at(3), "\x1b[6;1Ha\r");
  EXPECT_EQ(screen.Row(6), "ab");
}

struct EntryKeyCase {
  const char* name;
  std::string key;
  bool localMode;  // typed at the console, not by the caller
};

// GoogleTest finds this by the argument's namespace and prints the case by name instead of dumping
// its bytes.
void PrintTo(const EntryKeyCase& c, std::ostream* out) { *out << c.name; }

class BackspaceKey : public ::testing::TestWithParam<EntryKeyCase> {};

TEST_P(BackspaceKey, ErasesTheLastKey) {
  const EntryKeyCase& c = GetParam();
  ScreenDoor screen(c.localMode);
  // Each string is one key here, which keeps a two-byte key together.
  screen.Keys({"a", "b", c.key, "c", "\r", "\r", "\r"});
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines[0], "ac");
  EXPECT_EQ(screen.Row(6), "ac");
}

INSTANTIATE_TEST_SUITE_P(Keys, BackspaceKey,
                         ::testing::Values(EntryKeyCase{"CtrlH", "\b", false},
                                           EntryKeyCase{"Delete", "\x7f", false},
                                           EntryKeyCase{"DeleteAtTheConsole", "\x7f", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys that never go into an ad: a control byte would reach every later
// viewer's terminal, and a local extended key is no character (one with
// scan code 13 or 26 would cut the ad's line in the store).
struct IgnoredKeyCase {
  const char* name;
  std::string key;  // a two-byte key comes from the console
};

void PrintTo(const IgnoredKeyCase& c, std::ostream* out) { *out << c.name; }

class IgnoredKey : public ::testing::TestWithParam<IgnoredKeyCase> {};

// The ignored key comes twice: at column 2, and again after a and 36 b have brought the cursor to
// column 38.
TEST_P(IgnoredKey, IsNotStoredAndRedrawsTheCursor) {
  const IgnoredKeyCase& c = GetParam();
  ScreenDoor screen;
  screen.Keys({"a", c.key});
  screen.Type(std::string(36, 'b'));
  screen.Keys({c.key, "\r", "\r", "\r"});
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines, (std::array<std::string, 3>{"a" + std::string(36, 'b'), "", ""}));
  EXPECT_EQ(screen.Row(6), "a" + std::string(36, 'b'));
  const auto& writes = screen.writes();
  EXPECT_EQ(writes.at(3), CursorWrite(6, 2));
  EXPECT_EQ(writes.at(4), CursorWrite(6, 2));
  EXPECT_EQ(writes.at(5), "\x1b[6;2Hb\r");
  // At column 38 the key brings the repair again with the cursor.
  EXPECT_EQ(CountWrites(writes, CursorWrite(6, 38)), 2);
  // One repair comes when the cursor first reaches column 38, the other when the ignored key
  // redraws it.
  EXPECT_EQ(CountWrites(writes, RepairWrite(6)), 2);
}

// Nul is built by count and character, because a string made from the literal "\0" would be empty.
// The case names become parts of test names, so they must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Keys, IgnoredKey,
    ::testing::Values(IgnoredKeyCase{"Escape", "\x1b"}, IgnoredKeyCase{"Byte26", "\x1a"},
                      IgnoredKeyCase{"Nul", std::string(1, '\0')},
                      IgnoredKeyCase{"Enquiry", "\x05"}, IgnoredKeyCase{"Bell", "\x07"},
                      IgnoredKeyCase{"Tab", "\t"}, IgnoredKeyCase{"LineFeed", "\n"},
                      IgnoredKeyCase{"FormFeed", "\x0c"}, IgnoredKeyCase{"ShiftOut", "\x0e"},
                      IgnoredKeyCase{"UnitSeparator", "\x1f"},
                      IgnoredKeyCase{"CursorUp", Extended(scan::up)},
                      IgnoredKeyCase{"ScanCode13", Extended('\r')},
                      IgnoredKeyCase{"ScanCode26", Extended('\x1a')}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdTextEntry, DoubleQuoteIsShownAndStoredAsApostrophe) {
  ScreenDoor screen;
  screen.Type("\"a\"\r\r\r");
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines[0], "'a'");
  // Write 2 is the first echo, after the field and the cursor, so the quote is already replaced
  // when it is shown.
  EXPECT_EQ(screen.writes()[2], "\x1b[6;1H'\r");
  EXPECT_EQ(screen.Row(6), "'a'");
}

// Each line feed arrives after its Enter has closed a line, so it is the first key of the next one
// and is dropped there like any other control byte.
TEST(AdTextEntry, HighBytesAreTextAndTheLineFeedOfCrLfGoesNowhere) {
  ScreenDoor screen;
  screen.Type("a\xc8\xff\r\nb\r\n\r\n");
  const auto lines = EnterAdText(screen.context());
  EXPECT_EQ(lines, (std::array<std::string, 3>{"a\xc8\xff", "b", ""}));
  EXPECT_EQ(screen.writes()[4], "\x1b[6;2H\xc8\r");
  EXPECT_EQ(screen.console().cell(6, 2).character, 0xc8);
}

}  // namespace
}  // namespace zelphoria::testing
