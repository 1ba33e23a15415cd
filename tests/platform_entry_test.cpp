// The door itself, run with the operator's terminal and the caller's line on
// pseudo-terminals: the real host wired by the entry.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "door_launch.h"
#include "drop_files.h"
#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// Launches the built door as a child process with the operator's terminal and the caller's line on
// two pseudo-terminals, then checks its exit status, its output and the terminal modes it leaves.
// The drop file is written before Start launches the door, AwaitMenu holds back the first key
// until the door is reading, and AwaitExit reaps the child. These waits run through Collect, which
// keeps draining both masters so the door does not stall on a full terminal buffer. A second suite
// runs the door from a shell with no terminal and reads its stderr.
class DoorOnPseudoTerminals : public ::testing::Test {
 protected:
  void SetUp() override { node.Write("DORINFO1.DEF", DropFile("COM1")); }
  void TearDown() override {
    // AwaitExit sets pid_ to -1 once the child is reaped. The guard matters because kill(-1,
    // SIGKILL) would signal every process this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Runs the door, behind `tracer` (a command and its arguments) if given.
  void Start(std::vector<std::string> tracer = {}) {
    // The modes must be read before the launch, while the door has not yet changed them;
    // ExpectOperatorTerminalRestored compares against this copy.
    ASSERT_EQ(tcgetattr(operatorTerminal.master(), &operatorModesBefore), 0);
    // Taken before the move below, which leaves `tracer` in an unspecified state.
    const bool traced = !tracer.empty();
    std::vector<std::string> command = std::move(tracer);
    command.push_back(ZELPHORIA_BINARY);
    pid_ = LaunchDoor({std::move(command),
                       DoorEnvironment({"ZELPHORIA_COM1=" + callerLine.slavePath()}, traced),
                       node.path().string(), operatorTerminal.slavePath()});
    ASSERT_GE(pid_, 0);
  }

  // Collects both sides' bytes until `done` or the door ends.
  void Collect(const std::function<bool()>& done, double seconds = 10.0) {
    const double deadline = MonotonicNow() + seconds;
    while (MonotonicNow() < deadline && !done()) {
      pollfd watch[2] = {{operatorTerminal.master(), POLLIN, 0}, {callerLine.master(), POLLIN, 0}};
      // After CloseMaster the caller's descriptor is negative, so only the operator's side is
      // polled and read.
      const int masters = callerLine.master() >= 0 ? 2 : 1;
      // The 20 ms limit makes `done` run again even when neither side sends anything, which is how
      // AwaitExit notices a silent exit.
      if (poll(watch, masters, 20) <= 0) continue;
      char buffer[4096];
      if ((watch[0].revents & POLLIN) != 0) {
        const ssize_t count = read(operatorTerminal.master(), buffer, sizeof buffer);
        if (count > 0) operatorSaw.append(buffer, static_cast<std::size_t>(count));
      }
      if (masters == 2 && (watch[1].revents & POLLIN) != 0) {
        const ssize_t count = read(callerLine.master(), buffer, sizeof buffer);
        if (count > 0) callerSaw.append(buffer, static_cast<std::size_t>(count));
      }
    }
  }

  // The exit status once the door has ended, or -1 when it does not end.
  int AwaitExit() {
    int status = -1;
    Collect([&] {
      // WNOHANG keeps the output flowing while the door shuts down; a blocking wait could deadlock
      // with a door that is still writing to a full terminal.
      const pid_t ended = waitpid(pid_, &status, WNOHANG);
      if (ended == pid_) pid_ = -1;
      return ended == pid_ || pid_ == -1;
    });
    if (pid_ != -1) return -1;
    Collect([] { return false; }, 0.1);  // what is still on its way
    // Death by a signal is mapped above 1000, out of reach of real exit statuses (0 to 255):
    // SIGKILL gives 1009.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

  void AwaitMenu() {
    Collect([&] { return operatorSaw.find("Quit") != std::string::npos; });
    ASSERT_NE(operatorSaw.find("Quit"), std::string::npos) << "the menu never showed";
  }

  void ExpectOperatorTerminalRestored() {
    termios after{};
    // On Linux, asking the master returns the modes of the slave side, so they can be read after
    // the door has closed its end.
    ASSERT_EQ(tcgetattr(operatorTerminal.master(), &after), 0);
    EXPECT_EQ(after.c_lflag, operatorModesBefore.c_lflag);
    EXPECT_EQ(after.c_iflag, operatorModesBefore.c_iflag);
    EXPECT_NE(operatorSaw.find("\x1b[0m\x1b[25;1H\r"), std::string::npos)
        << "no final reset below the screen";
  }

  TempDir node;
  PseudoTerminal operatorTerminal;
  PseudoTerminal callerLine;
  termios operatorModesBefore{};
  std::string operatorSaw;
  std::string callerSaw;
  // Positive only while a child is running or not yet reaped.
  pid_t pid_ = -1;
};

TEST_F(DoorOnPseudoTerminals, CallerQuitsAndTheDoorEndsWithStatusZero) {
  Start();
  AwaitMenu();
  callerLine.Send("q");
  EXPECT_EQ(AwaitExit(), 0);
  EXPECT_NE(callerSaw.find("Quit"), std::string::npos);
  ExpectOperatorTerminalRestored();
}

// The Q is sent without Enter: a terminal still in line mode would hold it back and the door would
// never end.
TEST_F(DoorOnPseudoTerminals, OperatorsKeysWorkThroughTheRawTerminal) {
  Start();
  AwaitMenu();
  operatorTerminal.Send("\x1b[A");  // a cursor key: no menu choice
  operatorTerminal.Send("Q");
  EXPECT_EQ(AwaitExit(), 0);
  ExpectOperatorTerminalRestored();
}

// Every write() to the caller's line is one whole SendRemote: its text and
// the lone CR that ends it, never a part of one.
TEST_F(DoorOnPseudoTerminals, EachRemoteTextReachesTheLineInOneWrite) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace";
  const std::string log = (node.path() / "writes.log").string();
  // The large -s keeps strace from shortening long texts, and -y prints the device path beside
  // each descriptor, which is how the caller's writes are picked out below.
  Start({strace, "-f", "-y", "-s", "1000000", "-e", "trace=write", "-e", "signal=none", "-o", log});
  AwaitMenu();
  callerLine.Send("q");
  ASSERT_EQ(AwaitExit(), 0);
  std::ifstream trace(log);
  const std::string toCaller = "write(";
  const std::string device = "<" + callerLine.slavePath() + ">, \"";
  int writes = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.find(toCaller) == std::string::npos || line.find(device) == std::string::npos) {
      continue;
    }
    ++writes;
    // In the log a CR appears as the two characters \r, so a whole text ends in \r", followed by
    // the byte count. The tail of a good line reads like \r", 42) = 42.
    const std::size_t end = line.rfind("\\r\", ");
    ASSERT_NE(end, std::string::npos) << "a write that is not a whole remote text: " << line;
    std::smatch counts;
    const std::string tail = line.substr(end);
    ASSERT_TRUE(std::regex_search(tail, counts, std::regex(R"(, (\d+)\)\s*=\s*(\d+)$)"))) << line;
    // The first number is the length asked for, the second what write() returned.
    EXPECT_EQ(counts[1], counts[2]) << "a short write: " << line;
  }
  // Without this, a log in which no line matched the device would pass the loop unchecked.
  EXPECT_GE(writes, 2);
  EXPECT_EQ(callerSaw.back(), '\r');
}

TEST_F(DoorOnPseudoTerminals, TerminationAtAKeyWaitEndsTheRunWithTheTerminalRestored) {
  Start();
  AwaitMenu();
  kill(pid_, SIGTERM);
  // With SIGTERM as 15 this is 143, an ordinary exit status; a door killed outright by the signal
  // would give 1015.
  EXPECT_EQ(AwaitExit(), 128 + SIGTERM);
  ExpectOperatorTerminalRestored();
}

TEST_F(DoorOnPseudoTerminals, CallerHangingUpEndsTheRunAtOnceWithAnErrorReport) {
  Start();
  AwaitMenu();
  const double start = MonotonicNow();
  callerLine.CloseMaster();
  const int status = AwaitExit();
  // This bound also catches a door that never ends: AwaitExit then returns -1 after 10 seconds,
  // which the two status checks below would accept.
  EXPECT_LT(MonotonicNow() - start, 5.0);
  EXPECT_NE(status, 0);
  EXPECT_LT(status, 1000) << "killed by a signal";
  EXPECT_NE(operatorSaw.find("hung up"), std::string::npos);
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
  // Only zero or non-zero is compared, not the exact exit status.
  bool failing;
  const char* logged;
};

class DoorWithoutTerminal : public ::testing::TestWithParam<EndWithoutTerminal> {};

TEST_P(DoorWithoutTerminal, EndMessageReachesStderr) {
  TempDir node;
  if (GetParam().dropFile) node.Write("DORINFO1.DEF", *GetParam().dropFile);
  const std::string log = (node.path() / "door.log").string();
  // Stdout is discarded, so text found in the log can only have come through stderr. The cd makes
  // the node directory the door's working directory.
  const std::string command = "cd '" + node.path().string() +
                              "' && '" ZELPHORIA_BINARY "' </dev/null >/dev/null 2>'" + log + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status) != 0, GetParam().failing) << WEXITSTATUS(status);
  std::ifstream in(log, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(GetParam().logged), std::string::npos) << text;
}

// The missing drop file expects status zero although its message is logged; the COM3 case expects
// a failure.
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
