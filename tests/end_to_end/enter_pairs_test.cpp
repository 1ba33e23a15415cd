// Enter sent as CR NUL (a telnet client behind the board) or CR LF is one
// key on every connection: the second byte must not answer the prompt for
// any key that the Enter led to.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ad_store_fixture.h"
#include "door_links.h"
#include "drop_files.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// A prompt for any key that comes right after an Enter.
struct AfterEnter {
  const char* name;
  std::string keys;  // from the menu, Enter written as "\r"
  std::string shown;
};

struct EnterBytes {
  const char* name;
  char second;  // what the terminal sends after the CR
};

struct LinkKind {
  const char* name;
  Link link;
};

class EnterPairAtAPrompt
    : public ::testing::TestWithParam<std::tuple<AfterEnter, EnterBytes, LinkKind>> {
 protected:
  EnterPairAtAPrompt() {
    node.Write("DORINFO1.DEF", DropFile("COM1"));
    // Two board pages of someone else's ads in category 1.
    std::vector<PostedAd> ads;
    for (int n = 1; n <= 12; ++n) {
      std::string text = "Ad number ";
      ads.push_back({"Ann Lee", text.append(std::to_string(n)), "", "", TodayAsDoorWritesIt()});
    }
    node.Write("zelpa.dat", AdStoreFile({ads, {}, {}, {}}));
  }

  TempDir node;
};

TEST_P(EnterPairAtAPrompt, WaitsForTheNextKey) {
  const auto& [prompt, enter, link] = GetParam();
  std::string keys;
  for (const char key : prompt.keys) {
    keys += key;
    if (key == '\r') keys += enter.second;
  }
  DoorOnLink door(link.link, node.path(), {"--stdio"});
  ASSERT_TRUE(door.Await("Quit")) << door.errors();
  door.SendBytes(keys);
  ASSERT_TRUE(door.Await(prompt.shown)) << door.shown() << door.errors();
  ASSERT_TRUE(door.Await("Press any key")) << door.shown();

  // The answer to the prompt; had the prompt taken the NUL or LF, s would
  // open Submit Ad at the menu instead.
  door.Type("s");
  ASSERT_TRUE(door.Await("Quit")) << door.shown();
  door.Type("q");
  EXPECT_EQ(door.AwaitExit(5.0), 0) << door.errors();
  EXPECT_EQ(door.shown().find("Submit Ad - Categories"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Prompts, EnterPairAtAPrompt,
    ::testing::Combine(
        ::testing::Values(AfterEnter{"NoSuchAd", "r999\r", "That ad does not exist."},
                          AfterEnter{"NotYourAd", "r101\r", "You did not write that ad."},
                          AfterEnter{"LastBoardPage", "1\r", "Ad number 12"}),
        ::testing::Values(EnterBytes{"CrNul", '\0'}, EnterBytes{"CrLf", '\n'}),
        ::testing::Values(LinkKind{"Terminal", Link::terminal}, LinkKind{"Pipes", Link::pipes})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name +
             std::get<2>(info.param).name;
    });

}  // namespace
}  // namespace zelphoria::testing
