// The door itself, run with the operator's terminal and the caller's line on
// pseudo-terminals: the real host wired by the entry.

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "door_process.h"
#include "drop_files.h"
#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

class DoorOnPseudoTerminals : public ::testing::Test {
 protected:
  void SetUp() override { node.Write("DORINFO1.DEF", DropFile("COM1")); }

  // Runs the door, behind `tracer` (a command and its arguments) if given,
  // its standard error on the operator's terminal.
  void Start(std::vector<std::string> tracer = {}) {
    ASSERT_EQ(tcgetattr(operatorTerminal.master(), &operatorModesBefore), 0);
    door.emplace(node.path(), DoorOptions{std::move(tracer), &operatorTerminal, {}, true});
    ASSERT_GT(door->pid(), 0);
  }

  void AwaitMenu() { ASSERT_TRUE(door->AwaitCaller("Quit")) << "the menu never showed"; }

  void ExpectOperatorTerminalRestored() {
    termios after{};
    ASSERT_EQ(tcgetattr(operatorTerminal.master(), &after), 0);
    EXPECT_EQ(after.c_lflag, operatorModesBefore.c_lflag);
    EXPECT_EQ(after.c_iflag, operatorModesBefore.c_iflag);
    EXPECT_NE(door->operatorSaw().find("Quit"), std::string::npos) << "no menu on the console";
    EXPECT_TRUE(EndsBelowTheScreen(door->operatorSaw())) << "no final reset below the screen";
  }

  TempDir node;
  PseudoTerminal operatorTerminal;
  termios operatorModesBefore{};
  std::optional<DoorProcess> door;  // after the terminal it runs on
};

TEST_F(DoorOnPseudoTerminals, CallerQuitsAndTheDoorEndsWithStatusZero) {
  Start();
  AwaitMenu();
  door->Send("q");
  EXPECT_EQ(door->AwaitExit(), 0);
  EXPECT_NE(door->callerSaw().find("Quit"), std::string::npos);
  ExpectOperatorTerminalRestored();
}

TEST_F(DoorOnPseudoTerminals, OperatorsKeysWorkThroughTheRawTerminal) {
  Start();
  AwaitMenu();
  operatorTerminal.Send("\x1b[A");  // a cursor key: no menu choice
  operatorTerminal.Send("Q");
  EXPECT_EQ(door->AwaitExit(), 0);
  ExpectOperatorTerminalRestored();
}

// Every write() to the caller's line is one whole SendRemote: its text and
// the lone CR that ends it, never a part of one.
TEST_F(DoorOnPseudoTerminals, EachRemoteTextReachesTheLineInOneWrite) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace";
  const std::string log = (node.path() / "writes.log").string();
  Start({strace, "-f", "-y", "-s", "1000000", "-e", "trace=write", "-e", "signal=none", "-o", log});
  AwaitMenu();
  door->Send("q");
  ASSERT_EQ(door->AwaitExit(), 0);
  EXPECT_NE(door->operatorSaw().find("Quit"), std::string::npos) << "no menu on the console";
  std::ifstream trace(log);
  const std::string toCaller = "write(";
  const std::string device = "<" + door->callerLine().slavePath() + ">, \"";
  int writes = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.find(toCaller) == std::string::npos || line.find(device) == std::string::npos) {
      continue;
    }
    ++writes;
    const std::size_t end = line.rfind("\\r\", ");
    ASSERT_NE(end, std::string::npos) << "a write that is not a whole remote text: " << line;
    std::smatch counts;
    const std::string tail = line.substr(end);
    ASSERT_TRUE(std::regex_search(tail, counts, std::regex(R"(, (\d+)\)\s*=\s*(\d+)$)"))) << line;
    EXPECT_EQ(counts[1], counts[2]) << "a short write: " << line;
  }
  EXPECT_GE(writes, 2);
  ASSERT_FALSE(door->callerSaw().empty());
  EXPECT_EQ(door->callerSaw().back(), '\r');
}

TEST_F(DoorOnPseudoTerminals, CallerHangingUpEndsTheRunAtOnceWithAnErrorReport) {
  Start();
  AwaitMenu();
  const double start = MonotonicNow();
  door->callerLine().CloseMaster();
  const std::optional<int> status = door->AwaitExit();
  EXPECT_LT(MonotonicNow() - start, 5.0);
  ASSERT_TRUE(status.has_value()) << "the door did not end";
  EXPECT_NE(*status, 0);
  EXPECT_LT(*status, killedBy) << "killed by a signal";
  EXPECT_NE(door->operatorSaw().find("hung up"), std::string::npos);
  ExpectOperatorTerminalRestored();
}

}  // namespace
}  // namespace zelphoria::testing

namespace zelphoria::testing {
namespace {

// A board that runs the door without a terminal keeps its stderr as a log:
// the error report and the drop-file message must reach it, not only the
// unpainted console.
struct EndWithoutTerminal {
  const char* name;
  std::optional<std::string> dropFile;  // nullopt: none in the node directory
  bool failing;
  const char* logged;
};

class DoorWithoutTerminal : public ::testing::TestWithParam<EndWithoutTerminal> {};

TEST_P(DoorWithoutTerminal, EndMessageReachesStderr) {
  TempDir node;
  if (GetParam().dropFile) node.Write("DORINFO1.DEF", *GetParam().dropFile);
  DoorProcess door(node.path());
  const std::optional<int> status = door.AwaitExit();
  ASSERT_TRUE(status.has_value()) << "the door did not end";
  ASSERT_LT(*status, killedBy) << "killed by a signal";
  EXPECT_EQ(*status != 0, GetParam().failing) << *status;
  EXPECT_NE(door.errorOutput().find(GetParam().logged), std::string::npos) << door.errorOutput();
}

INSTANTIATE_TEST_SUITE_P(
    Ends, DoorWithoutTerminal,
    ::testing::Values(
        EndWithoutTerminal{
            "ErrorReport",
            "Test BBS\r\nSam\r\nSysop\r\nCOM3\r\n2400 BAUD,N,8,1\r\n0\r\nJoe\r\nCaller\r\n", true,
            "COM3"},
        EndWithoutTerminal{"MissingDropFile", std::nullopt, false,
                           "zelphoria: Error!!! Dorinfo1.def file is not in the directory"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing

namespace zelphoria::testing {
namespace {

// A damaged data file is kept and replaced with its defaults; the operator
// is told where to find it. A board's log gets the line while the caller is
// still on; a terminal gets it after the run, below the door's last screen.
class DamagedDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    node.Write("DORINFO1.DEF", DropFile("COM1"));
    node.Write("zelpc.dat", "3\r\nCars\r\n 30 \r\n");
  }
  std::string Notice() const {
    return "zelphoria: " + (node.path() / "zelpc.dat").string() +
           " holds fewer categories than its count of 3: its bytes are kept in zelpc.dat.bad, "
           "and the four default categories take its place\n";
  }

  TempDir node;
};

TEST_F(DamagedDataFile, IsToldOnAStandardErrorLogAtOnce) {
  DoorProcess door(node.path());
  ASSERT_TRUE(door.AwaitCaller("Quit"));
  EXPECT_EQ(door.errorOutput(), Notice());
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0);
  EXPECT_EQ(node.Read("zelpc.dat.bad"), "3\r\nCars\r\n 30 \r\n");
}

TEST_F(DamagedDataFile, IsToldOnTheOperatorsTerminalAfterTheRun) {
  PseudoTerminal operatorTerminal;
  DoorProcess door(node.path(), DoorOptions{{}, &operatorTerminal, {}, true});
  ASSERT_TRUE(door.AwaitCaller("Quit"));
  door.Send("q");
  ASSERT_EQ(door.AwaitExit(), 0);
  const std::string& painted = door.operatorSaw();
  // The terminal turns LF into CR LF.
  std::string notice = Notice();
  notice.back() = '\r';
  notice.push_back('\n');
  ASSERT_TRUE(painted.ends_with(notice)) << painted.substr(painted.size() - 300);
  EXPECT_TRUE(EndsBelowTheScreen(painted.substr(0, painted.size() - notice.size())));
  EXPECT_EQ(painted.find(notice), painted.size() - notice.size()) << "told during the run too";
}

}  // namespace
}  // namespace zelphoria::testing
