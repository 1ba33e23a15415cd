// A caller without ANSI, end to end with the built door: every function in
// plain text, and never a byte such a terminal cannot take.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "door_links.h"
#include "drop_files.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

struct PlainStart {
  const char* name;
  Link link;
  std::string dropFileName;
  std::string dropFile;
  std::vector<std::string> arguments;
};

void PrintTo(const PlainStart& start, std::ostream* out) { *out << start.name; }

class PlainTextSession : public ::testing::TestWithParam<PlainStart> {};

// The first byte that is neither printable ASCII nor CR, LF or BS, as its
// offset; npos when there is none.
std::size_t FirstForbiddenByte(const std::string& sent) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const char byte = sent[i];
    if ((byte >= ' ' && byte <= '~') || byte == '\r' || byte == '\n' || byte == '\b') continue;
    return i;
  }
  return std::string::npos;
}

TEST_P(PlainTextSession, SubmitsBrowsesRemovesAndQuitsInPlainText) {
  const PlainStart& start = GetParam();
  TempDir node;
  node.Write(start.dropFileName, start.dropFile);
  const PostedAd piano{"Ann Other", "Piano lessons", "", "Caf\x82 du piano", TodayAsDoorWritesIt()};
  node.Write("zelpa.dat", AdStoreFile({{}, {piano}, {}, {}}));
  std::vector<std::string> arguments = start.arguments;
  arguments.push_back(start.dropFileName);
  DoorOnLink door(start.link, node.path(), arguments);

  door.TypeAfter("Q) Quit", "s");
  door.TypeAfter("Submit Ad - Categories", "2");
  door.TypeAfter("Enter your ad (3 lines) now.\r\n", "Bike, 26 inch\r");
  door.TypeAfter("Bike, 26 inch", "Call Jox\be\r\r");
  door.TypeAfter("Is this what you want to add(Y/n)?", "y");
  ASSERT_TRUE(door.Await("Q) Quit")) << door.shown() << door.errors();
  const PostedAd bike{"Joey", "Bike, 26 inch", "Call Joe", "", TodayAsDoorWritesIt()};
  EXPECT_EQ(node.Read("zelpa.dat"), AdStoreFile({{}, {piano, bike}, {}, {}}));

  // The board: the rule, the two ads side by side, their footer.
  door.Type("2");
  ASSERT_TRUE(door.Await("Advertisements here: 2\r\n" + std::string(38, '-') + "+" +
                         std::string(38, '-') + "\r\n"))
      << door.shown();
  ASSERT_TRUE(door.Await("Piano lessons" + std::string(25, ' ') + "|Bike, 26 inch\r\n" +
                         std::string(38, ' ') + "|Call Joe\r\n" + "Cafe du piano" +
                         std::string(25, ' ') + "|\r\n" + "201" + std::string(26, '-') +
                         "Ann Other+202" + std::string(31, '-') + "Joey\r\n"))
      << door.shown();
  door.TypeAfter("Press any key to continue...", " ");

  door.TypeAfter("Q) Quit", "r");
  door.TypeAfter("Ad # to remove: ", "23\b02\r");
  door.TypeAfter("Are you sure you would like to remove this ad? (y/n)", "y");
  ASSERT_TRUE(door.Await("\r\nAd removed!")) << door.shown();
  door.TypeAfter("Press any key to continue...", " ");
  door.TypeAfter("Q) Quit", "q");
  ASSERT_TRUE(door.Await("Bye...")) << door.shown();
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
  EXPECT_EQ(node.Read("zelpa.dat"), AdStoreFile({{}, {piano}, {}, {}}));

  const std::string& sent = door.raw();
  // The typed keys came back one by one, Backspace as BS, blank, BS.
  EXPECT_NE(sent.find("Call Jox\b \be"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Ad # to remove: 23\b \b02"), std::string::npos) << sent;
  const std::size_t forbidden = FirstForbiddenByte(sent);
  EXPECT_EQ(forbidden, std::string::npos)
      << "byte " << int(static_cast<unsigned char>(sent[forbidden])) << " at " << forbidden
      << " in:\n"
      << sent;
}

INSTANTIATE_TEST_SUITE_P(Starts, PlainTextSession,
                         ::testing::Values(
                             // The board found no ANSI and says so; the door needs no option.
                             PlainStart{
                                 "Door32WithoutAnsi",
                                 Link::pipes,
                                 "DOOR32.SYS",
                                 Door32File({.commType = "2", .handle = "-1", .emulation = "0"}),
                                 {}},
                             PlainStart{"DoorSysWithoutGraphics",
                                        Link::socket,
                                        "DOOR.SYS",
                                        DoorSysFile({.graphics = "NG"}),
                                        {"--socket", "3"}},
                             // A board's placeholder for the caller's character set, on a line
                             // whose drop file says ANSI.
                             PlainStart{"OptionOverAnAnsiDropFile",
                                        Link::terminal,
                                        "DOOR32.SYS",
                                        Door32File({.commType = "0", .handle = "-1"}),
                                        {"--stdio", "--caller-terminal", "US-ASCII"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
