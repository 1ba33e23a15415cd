// What terminfo tells the painter of a terminal type: the erase sequences
// and the moves it has in the painter's own spelling, and whether erasing
// fills with the background colour.

#include "platform/terminfo.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace zelphoria::testing {
namespace {

struct TerminfoCase {
  std::string type;
  bool known;
  bool backgroundColorErase;
  bool eraseInLine;
  bool eraseCharacters;
  bool eraseInDisplay;
  bool moves;  // row and column addresses
  bool scrollRegion;
};

void PrintTo(const TerminfoCase& c, std::ostream* out) { *out << c.type; }

class TerminfoEntries : public ::testing::TestWithParam<TerminfoCase> {};

TEST_P(TerminfoEntries, GiveWhatThePainterMayUse) {
  const TerminfoCase& c = GetParam();
  const auto found = TerminfoCapabilities(c.type, ColorDepth::trueColor);
  ASSERT_EQ(found.has_value(), c.known);
  const TerminalCapabilities terminal = OperatorTerminal(c.type, ColorDepth::trueColor);
  EXPECT_EQ(terminal.depth, ColorDepth::trueColor);
  EXPECT_EQ(terminal.backgroundColorErase, c.backgroundColorErase);
  EXPECT_EQ(terminal.eraseInLine, c.eraseInLine);
  EXPECT_EQ(terminal.eraseCharacters, c.eraseCharacters);
  EXPECT_EQ(terminal.eraseInDisplay, c.eraseInDisplay);
  EXPECT_EQ(terminal.columnAddress, c.moves);
  EXPECT_EQ(terminal.rowAddress, c.moves);
  EXPECT_EQ(terminal.scrollRegion, c.scrollRegion);
  EXPECT_EQ(terminal.rows, 0) << "the size is the terminal's own to tell";
}

// Entries every Debian system has (ncurses-base).
INSTANTIATE_TEST_SUITE_P(
    Types, TerminfoEntries,
    ::testing::Values(
        TerminfoCase{"xterm-256color", true, true, true, true, true, true, true},
        // tmux and screen erase in the terminal's default colours, not the current ones.
        TerminfoCase{"tmux-256color", true, false, true, false, true, true, true},
        TerminfoCase{"screen", true, false, true, false, true, true, true},
        // No scrolling by count.
        TerminfoCase{"linux", true, true, true, true, true, true, false},
        // Erases with padding, spelled otherwise than the painter writes them.
        TerminfoCase{"vt100", true, false, false, false, false, false, false},
        TerminfoCase{"dumb", true, false, false, false, false, false, false},
        TerminfoCase{"no-such-terminal", false, false, false, false, false, false, false},
        TerminfoCase{"", false, false, false, false, false, false, false}),
    [](const ::testing::TestParamInfo<TerminfoCase>& info) {
      std::string name;
      for (const char c : info.param.type)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name.empty() ? std::string("Unset") : name;
    });

}  // namespace
}  // namespace zelphoria::testing
