// A local logon (port COM0) runs every screen from the console keyboard
// alone: the operator sees exactly the console a caller's run draws, and
// the port is neither written nor read.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "door/screens/screens.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

// One screen with its scripted keys and the result expected of it. The same case drives both
// logons, so nothing in it may depend on which one is running.
struct LocalCase {
  const char* name;
  // May be empty: a case given nullptr here starts from an untouched door, and the test checks
  // before calling.
  std::function<void(ScreenDoor&)> prepare;
  std::string keys;  // one byte a key
  // Runs the screen and says how it ended, the same for both logons.
  std::function<std::string(DoorContext&)> run;
  // Checked on both sides, because comparing the two consoles alone would also pass when both runs
  // went wrong in the same way.
  std::string outcome;
};

void PrintTo(const LocalCase& c, std::ostream* out) { *out << c.name; }

class LocalLogon : public ::testing::TestWithParam<LocalCase> {};

// Runs the remote door first, then the local one, with identical preparation and keys, and
// compares what they leave behind: result, console and store file.
TEST_P(LocalLogon, DrawsTheCallersConsoleAndLeavesThePortAlone) {
  const LocalCase& c = GetParam();
  ScreenDoor remote;
  ScreenDoor local(/*localMode=*/true);
  std::string outcomes[2];
  int side = 0;
  for (ScreenDoor* screen : {&remote, &local}) {
    if (c.prepare) c.prepare(*screen);
    screen->Type(c.keys);
    outcomes[side++] = c.run(screen->context());
    // A key left over means the screen ended earlier than the script assumes, so the rest of the
    // comparison would cover less than it seems to.
    EXPECT_FALSE(screen->keysPending()) << (screen == &local ? "local" : "remote");
  }
  local.door.unusedPort->Receive("z");  // a byte on the line after all
  EXPECT_EQ(outcomes[0], c.outcome);
  EXPECT_EQ(outcomes[1], c.outcome);
  EXPECT_EQ(local.console(), remote.console());
  EXPECT_EQ(local.StoreFile(), remote.StoreFile());
  EXPECT_TRUE(local.door.unusedPort->writes.empty());
  EXPECT_TRUE(local.door.unusedPort->nextArrival().has_value()) << "the port was read";
}

// The bars keep empty lines visible: "Hi!", 38 z's and an empty third line give a result that ends
// in a bar.
std::string Joined(const std::array<std::string, 3>& lines) {
  return lines[0] + "|" + lines[1] + "|" + lines[2];
}

// The ads carry the caller's own name because RemoveAd refuses other authors. The texts run from
// "ad 201" to "ad 205", matching the numbers the caller types.
void CallersOwnAdsInCategoryTwo(ScreenDoor& screen) {
  for (int n = 1; n <= 5; ++n) {
    screen.AddAd(2, MakeAd(ScreenDoor::callerName, "ad 20" + std::to_string(n)));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LocalLogon,
    ::testing::Values(LocalCase{"MainMenu", [](ScreenDoor& s) { s.FillCategory(1, 3); }, "sq1xQ",
                                [](DoorContext& context) {
                                  // The keys visit submit mode (s), return to browse (q), open
                                  // board 1, leave it (x) and quit with Q. Reporting "idle"
                                  // separately shows when the run ended by timeout instead.
                                  return RunMainMenu(context) == MenuEnd::quit ? "quit" : "idle";
                                },
                                "quit"},
                      LocalCase{"CategoryBoard", [](ScreenDoor& s) { s.FillCategory(4, 11); }, "Yq",
                                [](DoorContext& context) {
                                  // Eleven ads need a second page: Y asks for it and q ends the
                                  // board. The fixed result only shows that the call returned.
                                  ShowCategoryBoard(context, 4);
                                  return std::string("back");
                                },
                                "back"},
                      LocalCase{"AdTextEntry", nullptr,
                                "Hi\"\b!\r" + std::string(38, 'z') + "\x1b\r",
                                [](DoorContext& context) { return Joined(EnterAdText(context)); },
                                "Hi!|" + std::string(38, 'z') + "|"},
                      LocalCase{"SubmitAd", nullptr, "Local ad\r\r\rY",
                                [](DoorContext& context) {
                                  return std::string(SubmitAd(context, 1) == MenuMode::browse
                                                         ? "browse"
                                                         : "submit");
                                },
                                "browse"},
                      LocalCase{"RemoveAd", CallersOwnAdsInCategoryTwo, "a203\rxyk",
                                [](DoorContext& context) {
                                  // The outcome is the number of ads left: a is ignored by the
                                  // number field, 203 and Enter choose the ad, x repeats the
                                  // question, y removes it and k leaves, so five become four.
                                  RemoveAdScreen(context);
                                  return std::to_string(context.ads.category(2).adCount);
                                },
                                "4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
