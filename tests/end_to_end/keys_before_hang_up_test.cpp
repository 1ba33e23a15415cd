// The caller types and the line closes right after: every key that came
// before the hang-up is acted on, and only then does the run end. The door
// is stopped in its wait while the keys and the close arrive, so both are
// there at once when it looks.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "door_links.h"
#include "door_process.h"
#include "drop_files.h"
#include "pseudo_terminal.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

std::string ProcessFile(pid_t pid, const char* name) {
  return ReadWholeFile(std::filesystem::path("/proc") / std::to_string(pid) / name);
}

// The door asleep in its wait for a key (where the kernel says so).
bool AwaitSleepInPoll(pid_t pid) {
  return PollUntil(
      [pid] {
        const std::string wchan = ProcessFile(pid, "wchan");
        return wchan.empty() || wchan == "0" || wchan.find("poll") != std::string::npos;
      },
      screenSeconds);
}

bool Stopped(pid_t pid) {
  const std::string stat = ProcessFile(pid, "stat");
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'T';
}

struct TypedAhead {
  const char* name;
  Link link;
  std::string keys;  // typed at the question, right before the close
  int status;
  // Only the caller's input ends, as for a script piped into the door;
  // what the door sends is still read, and must show the keys acted on.
  std::string stillShown = {};
};

void PrintTo(const TypedAhead& typed, std::ostream* out) { *out << typed.name; }

class KeysBeforeAHangUp : public ::testing::TestWithParam<TypedAhead> {
 protected:
  KeysBeforeAHangUp() { node.Write("DORINFO1.DEF", DropFile("COM1")); }

  TempDir node;
};

TEST_P(KeysBeforeAHangUp, AreActedOnBeforeTheRunEnds) {
  std::vector<std::string> arguments = {"--stdio"};
  if (GetParam().link == Link::socket) arguments = {"--socket", "3"};
  if (GetParam().link == Link::telnetSocket) arguments = {"--telnet", "--socket", "3"};
  DoorOnLink door(GetParam().link, node.path(), arguments);
  door.TypeAfter("Quit", "s");
  door.TypeAfter("Submit Ad - Categories", "2");
  door.TypeAfter("Enter your ad", "Mountain bike\rLike new\rAsk for Joe\r");
  ASSERT_TRUE(door.Await("Is this what you want")) << door.shown() << door.errors();
  const std::string day = TodayAsDoorWritesIt();
  ASSERT_TRUE(AwaitSleepInPoll(door.pid()));
  door.Signal(SIGSTOP);
  ASSERT_TRUE(PollUntil([&] { return Stopped(door.pid()); }, screenSeconds));
  door.SendBytes(GetParam().keys);
  GetParam().stillShown.empty() ? door.HangUp() : door.EndInput();
  door.Signal(SIGCONT);

  EXPECT_EQ(door.AwaitExit(), GetParam().status) << door.errors();
  EXPECT_EQ(
      node.Read("zelpa.dat"),
      AdStoreFile({{}, {{"Joe Caller", "Mountain bike", "Like new", "Ask for Joe", day}}, {}, {}}));
  if (GetParam().status == 1) {
    EXPECT_NE(door.errors().find("the line hung up"), std::string::npos) << door.errors();
  }
  if (!GetParam().stillShown.empty()) {
    EXPECT_TRUE(door.Await(GetParam().stillShown)) << door.shown();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, KeysBeforeAHangUp,
    ::testing::Values(TypedAhead{"YesOnPipes", Link::pipes, "y", 1},
                      TypedAhead{"YesOnASocket", Link::socket, "y", 1},
                      TypedAhead{"YesAndQuitOnPipes", Link::pipes, "yq", 0},
                      TypedAhead{"YesAndQuitOnASocket", Link::socket, "yq", 0},
                      TypedAhead{"YesAndQuitOnTelnet", Link::telnetSocket, "yq", 0},
                      // Show category 2, leave it, quit.
                      TypedAhead{"ScriptOnPipes", Link::pipes, "y2 q", 0, "Ask for Joe"}),
    [](const auto& info) { return std::string(info.param.name); });

// On a terminal the kernel drops what the door has not read when the line
// hangs up, so only keys the door has already read can count: here both
// came in one read, and the door's first write after the save waits for
// the line while it goes.
TEST(KeysBeforeAHangUpOnATerminal, ReadBeforeTheHangUpAreActedOn) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  DoorProcess door(node.path());
  ASSERT_TRUE(door.AwaitCaller("Quit"));
  door.Send("s");
  ASSERT_TRUE(door.AwaitCaller("Submit Ad - Categories"));
  door.Send("2");
  ASSERT_TRUE(door.AwaitCaller("Enter your ad"));
  door.Send("Mountain bike\rLike new\rAsk for Joe\r");
  ASSERT_TRUE(door.AwaitCaller("Is this what you want")) << door.errorOutput();
  HeldOutput held(door.callerLine());
  door.Send("yq");
  ASSERT_TRUE(
      PollUntil([&] { return node.Read("zelpa.dat").find("Mountain bike") != std::string::npos; },
                screenSeconds));
  door.callerLine().CloseMaster();

  EXPECT_EQ(door.AwaitExit(), 0) << door.errorOutput();
}

}  // namespace
}  // namespace zelphoria::testing
