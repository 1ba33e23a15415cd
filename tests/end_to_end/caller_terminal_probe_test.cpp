// The built door asking the caller's terminal what it is (auto) on each
// kind of link a board hands over: the test is the terminal and answers
// the cursor questions, as a UTF-8 or a code-page-437 one, with keys typed
// between the answers; where the door speaks telnet, the test is also the
// telnet client that tells its terminal's type and window size.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "door_links.h"
#include "drop_files.h"
#include "temp_dir.h"
#include "terminal/utf8_caller_line.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

const std::string widthQuestion = "\r\xEF\xBB\xBF\x1b[6n\r";
const std::string sizeQuestion = "\x1b[255B\x1b[255C\x1b[6n\r";
const std::string wipe = "\x1b[2J\x1b[H\r";

std::string Telnet(std::initializer_list<unsigned char> bytes) {
  std::string out;
  for (const unsigned char b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

struct ProbeLink {
  const char* name;
  Link link;
  std::vector<std::string> connection;  // the options that name it
};

struct ProbeAnswer {
  const char* name;
  std::string column;  // of the answer to the first question
  bool utf8;
};

void PrintTo(const ProbeLink& link, std::ostream* out) { *out << link.name; }
void PrintTo(const ProbeAnswer& answer, std::ostream* out) { *out << answer.name; }

class AskedTerminal : public ::testing::TestWithParam<std::tuple<ProbeLink, ProbeAnswer>> {
 protected:
  AskedTerminal() { node.Write("DORINFO1.DEF", DropFile("COM1")); }

  std::vector<std::string> Arguments(bool ask) const {
    std::vector<std::string> arguments = std::get<0>(GetParam()).connection;
    if (ask) arguments.insert(arguments.end(), {"--caller-terminal", "auto"});
    arguments.insert(arguments.end(), {"--log", (node.path() / "door.log").string()});
    return arguments;
  }

  // Today's stream on the link: the menu, then quit.
  std::string StreamWithoutAsking() {
    DoorOnLink door(std::get<0>(GetParam()).link, node.path(), Arguments(false));
    EXPECT_TRUE(door.Await("Quit")) << door.errors();
    door.Type("q");
    EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
    return door.shown();
  }

  TempDir node;
};

TEST_P(AskedTerminal, TakesTheAnswerKeepsTheKeysAndSendsTodaysScreensForIt) {
  const auto& [link, answer] = GetParam();
  const std::string today = StreamWithoutAsking();
  const bool telnet = link.link == Link::telnetSocket;

  DoorOnLink door(link.link, node.path(), Arguments(true));
  ASSERT_TRUE(door.Await("\x1b[6n")) << door.errors();
  if (telnet) {
    door.SendBytes(Telnet({255, 251, 24, 255, 251, 31, 255, 250, 31, 0, 80, 0, 24, 255, 240}));
    const std::string send = Telnet({255, 250, 24, 1, 255, 240});
    ASSERT_TRUE(PollUntil(
        [&] {
          door.Await("\x1b[6n", 0.01);
          return door.commands().find(send) != std::string::npos;
        },
        5.0))
        << "the door never asked for the terminal's name";
    door.SendBytes(Telnet({255, 250, 24, 0}) + "XTERM" + Telnet({255, 240}));
  }
  // The caller's Quit comes between the two answers, and must wait for the
  // menu rather than be taken for a part of an answer.
  door.SendBytes("\x1b[3;" + answer.column + "R");
  ASSERT_TRUE(door.Await("\x1b[255C\x1b[6n")) << door.shown();
  door.Type("q");
  door.SendBytes("\x1b[24;80R");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();

  // The wipe goes out before the line speaks UTF-8; the screens after it do.
  const std::string screens = wipe + (answer.utf8 ? Utf8Output().Translate(today) : today);
  EXPECT_EQ(door.shown(), widthQuestion + sizeQuestion + screens);
  const std::string log = ReadWholeFile(node.path() / "door.log");
  const std::string found = std::string("caller's terminal: ") + (answer.utf8 ? "utf8" : "cp437") +
                            ", by its answer (column " + answer.column + "), screen 80x24" +
                            (telnet ? "; telnet terminal type XTERM; telnet window 80x24" : "") +
                            "\n";
  EXPECT_NE(log.find(found), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Links, AskedTerminal,
    ::testing::Combine(
        ::testing::Values(ProbeLink{"Terminal", Link::terminal, {"--stdio"}},
                          ProbeLink{"Pipes", Link::pipes, {"--stdio"}},
                          ProbeLink{"Socket", Link::socket, {"--socket", "3"}},
                          ProbeLink{"Telnet", Link::telnetSocket, {"--telnet", "--socket", "3"}}),
        ::testing::Values(ProbeAnswer{"Utf8", "1", true}, ProbeAnswer{"Cp437", "4", false})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// A terminal that never answers costs the bounded wait and no more, and
// gets today's stream after the wipe.
TEST(QuietTerminalRealClock, GetsTheDefaultStreamAfterTheBoundedWait) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  DoorOnLink door(
      Link::pipes, node.path(),
      {"--stdio", "--caller-terminal", "auto", "--log", (node.path() / "door.log").string()});
  ASSERT_TRUE(door.Await("\x1b[6n")) << door.errors();
  const double asked = MonotonicNow();
  ASSERT_TRUE(door.Await(wipe)) << door.shown();
  const double waited = MonotonicNow() - asked;
  EXPECT_GE(waited, 1.9);
  EXPECT_LE(waited, 2.5);
  ASSERT_TRUE(door.Await("Quit")) << door.shown();
  door.Type("q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errors();
  EXPECT_EQ(door.shown().find(sizeQuestion), std::string::npos);
  const std::string log = ReadWholeFile(node.path() / "door.log");
  EXPECT_NE(log.find("caller's terminal: cp437, no answer within 2000 ms, by the drop file (ANSI)"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace zelphoria::testing
