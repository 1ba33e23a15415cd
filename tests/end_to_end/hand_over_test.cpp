// A board that hands the caller over on the door's own terminal: the built
// door runs with one pseudo-terminal as its controlling terminal, standard
// input, output and error, and the port's device names that terminal. The
// caller's side must get the caller's stream alone, byte for byte, and only
// the caller's keys count.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "door_launch.h"
#include "drop_files.h"
#include "pseudo_terminal.h"
#include "target_programs.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

// The browse menu as the caller receives it, with the default files.
std::string BrowseMenuStream() {
  std::string stream =
      "\x1b[2J\x1b[0;1;34m" + std::string(28, ' ') + "Zelphoria Classified Ads\x1b[0m\x1b[3;1H\r";
  for (int n = 1; n <= 4; ++n) {
    stream += std::string(22, ' ') + " " + std::to_string(n) + "\x1b[1;30m) \x1b[0;36mCategory " +
              std::to_string(n) + "\x1b[0m\n\r";
  }
  stream += "\n\r";
  for (const char* option : {"SSubmit Ad", "RRemove Ad", "QQuit"}) {
    stream +=
        std::string(23, ' ') + option[0] + "\x1b[1;30m) \x1b[0;32m" + (option + 1) + "\x1b[0m\n\r";
  }
  stream += "\n\n\n\x1b[0m\r";
  return stream;
}

struct HandOver {
  std::string name;
  std::string port;      // the drop file's port line
  std::string variable;  // the environment variable that maps it
  std::string device;    // what it names: the door's own terminal
};

void PrintTo(const HandOver& handOver, std::ostream* out) { *out << handOver.name; }

// A door knows /dev/tty for the terminal it was handed by the terminal's
// session, which tcgetsid() gives; under qemu-user 7.2 that call answers a
// number that is no session, so the door takes /dev/tty for another line.
constexpr const char* noSessionUnderEmulator =
    "qemu-user answers tcgetsid() wrongly: the door cannot know /dev/tty for its own terminal";

class DoorOnItsOwnTerminal : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // As a board starts a native door: a new session whose controlling
  // terminal is the caller's pseudo-terminal, on all three standard files.
  void StartDoor(const HandOver& handOver, const std::vector<std::string>& environment = {},
                 const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> variables = environment;
    variables.push_back(handOver.variable + "=" + handOver.device);
    std::vector<std::string> command = DoorCommand();
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_ =
        LaunchDoor({command, DoorEnvironment(variables), node_.path().string(), line_.slavePath()});
    ASSERT_GE(pid_, 0);
  }

  // Reads what the door sends until `size` bytes have come in all.
  void ReceiveUpTo(std::size_t size) {
    const double deadline = MonotonicNow() + screenSeconds;
    while (received_.size() < size && MonotonicNow() < deadline) {
      received_ += line_.Receive(size - received_.size(), 0.2);
    }
  }
  // Reads until `text` comes after what was found last.
  void ReceiveUntil(std::string_view text) {
    const double deadline = MonotonicNow() + screenSeconds;
    while (received_.find(text, searchFrom_) == std::string::npos && MonotonicNow() < deadline) {
      received_ += line_.Receive(4096, 0.2);
    }
    const std::size_t found = received_.find(text, searchFrom_);
    ASSERT_NE(found, std::string::npos) << "never received: " << text;
    searchFrom_ = found + text.size();
  }

  int AwaitExit() {
    int status = 0;
    const double deadline = MonotonicNow() + screenSeconds;
    while (MonotonicNow() < deadline) {
      received_ += line_.Receive(4096, 0.05);
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
    }
    return -1;
  }

  TempDir node_;
  PseudoTerminal line_;
  std::string received_;
  std::size_t searchFrom_ = 0;
  pid_t pid_ = -1;
};

class CallerOnTheDoorsOwnTerminal : public DoorOnItsOwnTerminal,
                                    public ::testing::WithParamInterface<HandOver> {};

TEST_P(CallerOnTheDoorsOwnTerminal, GetsTheCallersStreamAloneAndTakesOnlyTheCallersKeys) {
  const HandOver& handOver = GetParam();
  if (UnderEmulator() && handOver.device == "/dev/tty") GTEST_SKIP() << noSessionUnderEmulator;
  node_.Write("DORINFO1.DEF", DropFile(handOver.port));
  termios before{};
  ASSERT_EQ(tcgetattr(line_.master(), &before), 0);
  StartDoor(handOver);

  // Nothing but the caller's menu: no console painted over it.
  const std::string menu = BrowseMenuStream();
  ReceiveUpTo(menu.size());
  ASSERT_EQ(received_, menu);

  // A cursor key from the caller's terminal is bytes on the line, not a
  // keyboard's key: the escape is ignored and the rest is text.
  line_.Send("s");
  ReceiveUntil("Submit Ad - Categories");
  line_.Send("2");
  ReceiveUntil("Enter your ad");
  line_.Send("Up\x1b[Aside\r\rDown\r");
  ReceiveUntil("Is this what you want");
  line_.Send("y");
  ReceiveUntil("Remove Ad");
  line_.Send("q");
  ReceiveUntil("Bye...");
  EXPECT_EQ(AwaitExit(), 0);

  EXPECT_NE(node_.Read("zelpa.dat").find("Joe Caller\r\nUp[Aside\r\n\r\nDown\r\n"),
            std::string::npos);
  for (const char* paint : {"\x1b[H", "\x1b[25;1H", "\xe2\x94"}) {
    EXPECT_EQ(received_.find(paint), std::string::npos) << "the console was painted on the line";
  }
  termios after{};
  ASSERT_EQ(tcgetattr(line_.master(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the board gets its terminal back as it was";
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, CallerOnTheDoorsOwnTerminal,
    ::testing::Values(HandOver{"Com1OnDevTty", "COM1", "ZELPHORIA_COM1", "/dev/tty"},
                      HandOver{"Com1OnDevStdout", "COM1", "ZELPHORIA_COM1", "/dev/stdout"},
                      HandOver{"Com2OnDevTty", "COM2", "ZELPHORIA_COM2", "/dev/tty"}),
    [](const auto& info) { return info.param.name; });

// Standard error is the caller's terminal here: the error report and the
// notes (a damaged data file replaced) go to the sysop's log when there is
// one, once each, and never onto the caller's screen.
TEST_F(DoorOnItsOwnTerminal, WritesItsErrorsToTheLogNotOntoTheCallersScreen) {
  if (UnderEmulator()) GTEST_SKIP() << noSessionUnderEmulator;
  node_.Write("DORINFO1.DEF", DropFile("COM3"));
  node_.Write("zelpc.dat", "3\r\nCars\r\n 30 \r\n");
  const std::string logPath = (node_.path() / "door.log").string();
  StartDoor({"Com3", "COM3", "ZELPHORIA_COM1", "/dev/tty"}, {"ZELPHORIA_LOG=" + logPath});
  EXPECT_EQ(AwaitExit(), 1);
  EXPECT_EQ(received_.find("zelphoria"), std::string::npos) << received_;
  const std::string log = ReadWholeFile(logPath);
  EXPECT_NE(log.find("error report: "), std::string::npos) << log;
  EXPECT_NE(log.find("COM3"), std::string::npos) << log;
  const std::size_t replaced = log.find("zelpc.dat");
  ASSERT_NE(replaced, std::string::npos) << log;
  EXPECT_EQ(log.find("zelpc.dat.bad", log.find("zelpc.dat.bad", replaced) + 1), std::string::npos)
      << "noted twice:\n"
      << log;
}

// --stdio on one terminal for all three, as a board's STDIO mode starts
// a door: the note on a replaced file, held for the end of the run, goes
// to the log and not after the caller's last screen.
TEST_F(DoorOnItsOwnTerminal, OnStdioWritesItsNotesToTheLogNotOntoTheCallersScreen) {
  node_.Write("DORINFO1.DEF", DropFile("COM1"));
  node_.Write("zelpc.dat", "3\r\nCars\r\n 30 \r\n");
  const std::string logPath = (node_.path() / "door.log").string();
  StartDoor({"Stdio", "COM1", "ZELPHORIA_COM2", "/dev/ttyS1"}, {"ZELPHORIA_LOG=" + logPath},
            {"--stdio"});
  ReceiveUntil("Quit");
  line_.Send("q");
  EXPECT_EQ(AwaitExit(), 0);
  EXPECT_EQ(received_.find("zelphoria"), std::string::npos) << received_;
  EXPECT_NE(ReadWholeFile(logPath).find("replaced a data file: "), std::string::npos);
}

// Without a log the errors are lost rather than shown to the caller.
TEST_F(DoorOnItsOwnTerminal, WithoutALogWritesNoErrorOntoTheCallersScreen) {
  node_.Write("DORINFO1.DEF", DropFile("COM3"));
  StartDoor({"Com3", "COM3", "ZELPHORIA_COM1", "/dev/tty"});
  EXPECT_EQ(AwaitExit(), 1);
  EXPECT_EQ(received_.find("zelphoria"), std::string::npos) << received_;
}

}  // namespace
}  // namespace zelphoria::testing
