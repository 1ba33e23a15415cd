// The built door on real terminals: the caller's screen and the operator's
// console show the same characters in the same colours, cell for cell,
// except where the two sides are meant to differ.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "door_terminals.h"

namespace zelphoria::testing {
namespace {

// Category 1 fills a board page and starts a second; category 2 holds an ad
// of the caller's (ad 201) and one of somebody else's; 3 and 4 are empty.
std::string PostedAds() {
  const std::string today = TodayAsDoorWritesIt();
  std::vector<PostedAd> first;
  for (int slot = 1; slot <= 11; ++slot) {
    const std::string n = std::to_string(slot);
    first.push_back({"Seller Number" + n, "Item " + n + " for sale", "Price \x9c" + n + "0",
                     slot % 2 == 0 ? "" : "Caf\x82 corner, ask for Ren\x82", today});
  }
  std::vector<PostedAd> second = {
      {"Joe Caller", "Lawn mower, works", "Cheap", "Call evenings", today},
      {"Ann Other", "Piano lessons", "", "Beginners welcome", today},
  };
  return AdStoreFile({first, second, {}, {}});
}

// Waits for `after` on both screens, then the caller types `keys`.
struct Step {
  std::string after;
  std::string keys;
};

struct ScreenCase {
  std::string name;
  std::vector<Step> steps;
  std::string settledOn;  // shown on both screens once the last step is drawn
  RowPairing pairing;
  bool utf8Caller = false;  // the caller on a UTF-8 terminal, the door told so
};

void PrintTo(const ScreenCase& screen, std::ostream* out) { *out << screen.name; }

const std::string fullLine = "A line of exactly thirty-eight columns";  // 38 bytes

std::vector<ScreenCase> ScreenCases() {
  const Step submit = {"Quit", "s"};
  const Step category2 = {"Submit Ad - Categories", "2"};
  const Step remove = {"Quit", "r"};
  return {
      {"BrowseMenu", {}, "Quit", RowPairing::Same()},
      {"SubmitMenu", {submit}, "Submit Ad - Categories", RowPairing::Same().CharactersOnly(1)},
      {"BoardFullPageScrollsTheConsole",
       {{"Quit", "1"}},
       "Cotinue (Y/n)",
       RowPairing::ConsoleScrolledByOne()},
      {"BoardLastPage",
       {{"Quit", "1"}, {"Cotinue", "y"}},
       "Press any key",
       RowPairing::Same().CharactersOnly(1)},
      {"BoardOfAnEmptyCategory",
       {{"Quit", "3"}},
       "Press any key",
       RowPairing::Same().CharactersOnly(1)},
      {"SubmitAdWhileTyping",
       {submit,
        category2,
        {"Enter your ad",
         "Red bicycle, 3 gears\r"
         "Caf\x82 tab"}},
       "Caf\u00e9 tab",
       RowPairing::Same()},
      {"SubmitAdQuestion",
       {submit, category2, {"Enter your ad", "Red bicycle\r\"As new\"\r  x \r"}},
       "Is this what you want",
       RowPairing::Same()},
      {"SubmitAdQuestionAfterAFullThirdLine",
       {submit, category2, {"Enter your ad", "Red bicycle\r\r" + fullLine}},
       "Is this what you want",
       RowPairing::Same().Pair(9, 10).Pair(10, 9)},
      {"RemoveAdWhileTyping",
       {remove, {"Ad # to remove:", "20"}},
       "remove: 20",
       RowPairing::Same()},
      {"RemoveAdQuestion",
       {remove, {"Ad # to remove:", "201\r"}},
       "Are you sure",
       RowPairing::Same()},
      {"RemoveAdRemoved",
       {remove, {"Ad # to remove:", "201\r"}, {"Are you sure", "y"}},
       "Press any key",
       RowPairing::Same()},
      {"RemoveAdOfSomebodyElse",
       {remove, {"Ad # to remove:", "202\r"}},
       "Press any key",
       RowPairing::Same()},
      {"RemoveAdThatDoesNotExist",
       {remove, {"Ad # to remove:", "250\r"}},
       "Press any key",
       RowPairing::Same()},
  };
}

// The caller on a UTF-8 terminal sees what the operator sees, and types
// UTF-8 letters and Backspace as byte 127.
std::vector<ScreenCase> Utf8ScreenCases() {
  const Step submit = {"Quit", "s"};
  const Step remove = {"Quit", "r"};
  return {
      {"BrowseMenuAfterABoard",
       {{"Quit", "3"}, {"Press any key", "x"}},
       "Quit",
       RowPairing::Same(),
       true},
      {"BoardFullPageScrollsTheConsole",
       {{"Quit", "1"}},
       "Cotinue (Y/n)",
       RowPairing::ConsoleScrolledByOne(),
       true},
      {"SubmitAdWhileTyping",
       {submit,
        {"Submit Ad - Categories", "2"},
        {"Enter your ad",
         "Red bicycle, 3 gears\r"
         "Caf\xc3\xa9 taX\x7f"
         "b"}},
       "Caf\u00e9 tab",
       RowPairing::Same(),
       true},
      {"RemoveAdQuestion",
       {remove,
        {"Ad # to remove:",
         "21\x7f"
         "01\r"}},
       "Are you sure",
       RowPairing::Same(),
       true},
      {"RemoveAdRemoved",
       {remove, {"Ad # to remove:", "201\r"}, {"Are you sure", "y"}},
       "Press any key",
       RowPairing::Same(),
       true},
  };
}

class TwoScreens : public DoorOnTerminals, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(TwoScreens, Agree) {
  const ScreenCase& screen = GetParam();
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write("zelpa.dat", PostedAds());
  ConnectCaller(screen.utf8Caller);
  StartDoor();
  for (const Step& step : screen.steps) CallerTypesAfter(step.after, step.keys);
  AwaitBoth(screen.settledOn);
  ExpectScreensAgree(screen.pairing);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, TwoScreens, ::testing::ValuesIn(ScreenCases()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Utf8Caller, TwoScreens, ::testing::ValuesIn(Utf8ScreenCases()),
                         [](const auto& info) { return info.param.name; });

// What a UTF-8 caller types is stored in code page 437: "é" as byte 130.
TEST_F(DoorOnTerminals, Utf8CallersLettersAreStoredInTheCodePage) {
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  ConnectCaller(/*utf8Caller=*/true);
  StartDoor();
  CallerTypesAfter("Quit", "s");
  CallerTypesAfter("Submit Ad - Categories", "1");
  CallerTypesAfter("Enter your ad", "R\xc3\xa9sum\xc3\xa9\r\xc2\xa3 5\rNo \xe2\x82\xac\r");
  CallerTypesAfter("Is this what you want", "y");
  AwaitBoth("Remove Ad");
  EXPECT_NE(node.Read("zelpa.dat").find("Joe Caller\r\nR\x82sum\x82\r\n\x9c 5\r\nNo \r\n"),
            std::string::npos)
      << node.Read("zelpa.dat");
}

}  // namespace
}  // namespace zelphoria::testing
