// The built door with the caller on plain descriptors, as boards hand a
// caller over: pipes on standard input and output, a socket whose telnet
// the board speaks, and a raw telnet socket where the door speaks it and
// the test is the telnet client.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ad_store_fixture.h"
#include "door_links.h"
#include "drop_files.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

struct LinkCase {
  const char* name;
  Link link;
  std::string dropFileName;
  std::string dropFile;
  std::vector<std::string> arguments;
  std::string author = "Joey";  // DOOR32.SYS's alias
  // The door's controlling terminal hangs up with SIGHUP as well, and
  // whichever the door sees first ends the run.
  bool hangUpMaySignal = false;
};

std::vector<std::vector<PostedAd>> OneAdInCategory2() {
  return {
      {}, {{"Ann Other", "Piano lessons", "", "Beginners welcome", TodayAsDoorWritesIt()}}, {}, {}};
}

class DoorOnEachLink : public ::testing::TestWithParam<LinkCase> {
 protected:
  DoorOnEachLink() {
    node.Write(GetParam().dropFileName, GetParam().dropFile);
    node.Write("zelpa.dat", AdStoreFile(OneAdInCategory2()));
  }
  TempDir node;
};

TEST_P(DoorOnEachLink, CallerSubmitsAnAdAndQuits) {
  DoorOnLink door(GetParam().link, node.path(), GetParam().arguments);
  if (GetParam().link == Link::telnetSocket) {
    // What a client says at once; a terminal type it offers is refused.
    door.SendBytes(std::string{iac, doIt, '\x01', iac, doIt, '\x03', iac, will, terminalType});
  }
  door.TypeAfter("Quit", "s");
  door.TypeAfter("Submit Ad - Categories", "2");
  const std::string dayBefore = TodayAsDoorWritesIt();
  // Byte 255 is a no-break space in code page 437.
  door.TypeAfter("Enter your ad",
                 "Mountain bike\rLike new\xff"
                 "blue\rAsk for Joe\r");
  door.TypeAfter("Is this what you want", "y");
  ASSERT_TRUE(door.Await("Remove Ad")) << door.shown() << door.errors();
  const std::string dayAfter = TodayAsDoorWritesIt();

  const std::string stored = node.Read("zelpa.dat");
  std::string expected;
  for (const std::string& day : {dayBefore, dayAfter}) {
    auto withAd = OneAdInCategory2();
    withAd[1].push_back({GetParam().author, "Mountain bike",
                         "Like new\xff"
                         "blue",
                         "Ask for Joe", day});
    expected = AdStoreFile(withAd);
    if (stored == expected) break;
  }
  EXPECT_EQ(stored, expected);

  door.Type("2");
  ASSERT_TRUE(
      door.Await("Like new\xff"
                 "blue"))
      << door.shown();
  door.TypeAfter("Press any key", " ");
  door.TypeAfter("Remove Ad", "q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
  EXPECT_TRUE(door.Await("Bye..."));

  if (GetParam().link == Link::terminal) {
    // The terminal is given back cooked, as the board left it.
    const int terminal = open(door.terminalPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios modes{};
    EXPECT_EQ(tcgetattr(terminal, &modes), 0);
    EXPECT_NE(modes.c_lflag & ICANON, 0u);
    EXPECT_NE(modes.c_lflag & ECHO, 0u);
    close(terminal);
  }
  if (GetParam().link == Link::telnetSocket) {
    EXPECT_NE(door.raw().find("new\xff\xff"
                              "blue"),
              std::string::npos);
    // The offer first, the refusal of the terminal type, nothing else.
    EXPECT_EQ(door.raw().substr(0, 12), (std::string{iac, will, '\x01', iac, will, '\x03', iac,
                                                     will, '\0', iac, doIt, '\0'}));
    EXPECT_EQ(door.commands(), (std::string{iac, will, '\x01', iac, will, '\x03', iac, will, '\0',
                                            iac, doIt, '\0', iac, dont, terminalType}));
  } else {
    EXPECT_EQ(door.raw().find(std::string{iac, will}), std::string::npos)
        << "no telnet without --telnet";
  }
}

TEST_P(DoorOnEachLink, EndsAtOnceWhenTheCallerHangsUp) {
  DoorOnLink door(GetParam().link, node.path(), GetParam().arguments);
  ASSERT_TRUE(door.Await("Quit")) << door.shown() << door.errors();

  door.HangUp();

  const std::optional<int> status = door.AwaitExit(2.0);
  ASSERT_TRUE(status) << "still running";
  EXPECT_TRUE(*status == 1 || (GetParam().hangUpMaySignal && *status == 129)) << *status;
  // A terminal's write may fail first, with its own error.
  if (*status == 1 && !GetParam().hangUpMaySignal) {
    EXPECT_NE(door.errors().find("the line hung up"), std::string::npos) << door.errors();
  }
  EXPECT_EQ(node.Read("zelpa.dat"), AdStoreFile(OneAdInCategory2()));
}

// What a board sends at a hang-up, before it would send SIGTERM.
TEST_P(DoorOnEachLink, EndsWith129OnSighup) {
  DoorOnLink door(GetParam().link, node.path(), GetParam().arguments);
  ASSERT_TRUE(door.Await("Quit")) << door.shown() << door.errors();

  door.Signal(SIGHUP);

  EXPECT_EQ(door.AwaitExit(2.0), 129);
}

INSTANTIATE_TEST_SUITE_P(Boards, DoorOnEachLink,
                         ::testing::Values(
                             // Each as the README's recipe for that board runs the door.
                             LinkCase{
                                 "SynchronetStandardIo",
                                 Link::terminal,
                                 "DOOR32.SYS",
                                 Door32File({.commType = "2", .handle = "-1", .lineEnd = "\n"}),
                                 {"--stdio", "DOOR32.SYS"},
                                 "Joey",
                                 true},
                             LinkCase{"SynchronetSocketIo",
                                      Link::socket,
                                      "DOOR32.SYS",
                                      Door32File({.commType = "2", .handle = "3", .lineEnd = "\n"}),
                                      {"DOOR32.SYS"}},
                             LinkCase{"VisionStdioPipes",
                                      Link::pipes,
                                      "DORINFO1.DEF",
                                      DropFile("COM1"),
                                      {"--stdio", "DORINFO1.DEF"},
                                      "Joe Caller"},
                             LinkCase{"VisionSocket",
                                      Link::socket,
                                      "DOOR32.SYS",
                                      Door32File({.commType = "2", .handle = "5"}),
                                      {"--socket", "3", "DOOR32.SYS"}},
                             LinkCase{"WwivNormal",
                                      Link::telnetSocket,
                                      "door32.sys",
                                      Door32File({.commType = "2", .handle = "3", .lineEnd = "\n"}),
                                      {"--telnet", "--socket", "3", "."}},
                             LinkCase{"MagickaRawSocket",
                                      Link::telnetSocket,
                                      "door32.sys",
                                      Door32File({.commType = "2", .handle = "3"}),
                                      {"--telnet", "door32.sys"}},
                             // Older boards write handle -1 for stdio.
                             LinkCase{"PipesFromDoor32",
                                      Link::pipes,
                                      "DOOR32.SYS",
                                      Door32File({.commType = "2", .handle = "-1"}),
                                      {"DOOR32.SYS"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing

namespace zelphoria::testing {
namespace {

// A board that turns the door's code page 437 into UTF-8 but passes the
// caller's UTF-8 keys on as typed: the ad is stored in code page 437 and
// the door's bytes stay the default stream.
TEST(CallerKeysUtf8, StoresTheTypedCharactersInCodePage437) {
  TempDir node;
  node.Write("DOOR32.SYS", Door32File({.commType = "2", .handle = "-1"}));
  node.Write("zelpa.dat", AdStoreFile(OneAdInCategory2()));
  DoorOnLink door(Link::pipes, node.path(), {"--stdio", "--caller-keys", "utf8", "DOOR32.SYS"});
  door.TypeAfter("Quit", "s");
  door.TypeAfter("Submit Ad - Categories", "2");
  door.TypeAfter("Enter your ad", "Caf\xc3\xa9 open\r\rNo \xe2\x82\xac\r");
  door.TypeAfter("Is this what you want", "y");
  ASSERT_TRUE(door.Await("Remove Ad")) << door.shown() << door.errors();
  const std::string stored = node.Read("zelpa.dat");
  EXPECT_NE(stored.find("Caf\x82 open"), std::string::npos) << stored;
  EXPECT_NE(stored.find("No \r\n"), std::string::npos) << "a character cp437 lacks gives no key";
  // The echo is code page 437, never the caller's UTF-8.
  EXPECT_NE(door.raw().find('\x82'), std::string::npos);
  EXPECT_EQ(door.raw().find('\xc3'), std::string::npos);
  door.Type("q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
}

}  // namespace
}  // namespace zelphoria::testing
