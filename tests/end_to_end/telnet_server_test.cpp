// A real telnet server between the caller and the door, as boards run one:
// the test listens on a local port as a super-server does and starts the
// telnet server on the connection, with the built door (handed the caller on
// its own terminal) as the login program. Debian's telnet client, in a tmux
// terminal, is the caller. The server negotiates, strips its commands and
// the NUL after CR; the door must see none of that.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "drop_files.h"
#include "target_programs.h"
#include "tcp_listener.h"
#include "temp_dir.h"
#include "tmux_terminals.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

// The telnet server install-deps unpacks for the tests, or the one the
// machine has installed.
std::optional<std::string> TelnetServerProgram() {
  for (const std::string& path :
       {std::string(ZELPHORIA_SOURCE_DIR) + "/.deps/inetutils-telnetd/usr/sbin/telnetd",
        std::string("/usr/sbin/telnetd")}) {
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// Whether the process has ended: gone, or a zombie its parent has not yet
// reaped (the door is the telnet server's child, not the test's).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= line.size()) return true;
  const char state = line[nameEnd + 2];
  return state == 'Z' || state == 'X';
}

struct TelnetCase {
  std::string name;
  std::string callerTerminal;  // ZELPHORIA_CALLER_TERMINAL, empty for none
  std::string typedLine;       // the ad's first line as the caller types it
  std::string storedLine;      // and as zelpa.dat must hold it
};

void PrintTo(const TelnetCase& telnet, std::ostream* out) { *out << telnet.name; }

class CallerOverTelnet : public ::testing::TestWithParam<TelnetCase> {
 protected:
  static constexpr const char* caller = "caller";

  CallerOverTelnet() : tmux_(work_.path()) {}
  ~CallerOverTelnet() override {
    if (doorPid_ > 0 && !ProcessEnded(doorPid_)) kill(doorPid_, SIGKILL);
  }

  // The door as the telnet server's login program: it notes its process id,
  // then becomes the door, on the terminal the server made for the caller.
  std::filesystem::path WriteLoginProgram(const std::string& callerTerminal) {
    const auto pidFile = work_.path() / "door.pid";
    std::string script = "#!/bin/sh\n";
    script += "echo $$ > " + ShellQuote(pidFile.string() + ".part") + "\n";
    script +=
        "mv " + ShellQuote(pidFile.string() + ".part") + " " + ShellQuote(pidFile.string()) + "\n";
    script += "cd " + ShellQuote(node_.path().string()) + " || exit 1\n";
    script += "unset ZELPHORIA_COM2 COLORTERM ZELPHORIA_CALLER_TERMINAL\n";
    script += "export ZELPHORIA_COM1=/dev/tty\n";
    // A sanitized door reports where the test run collects reports, whatever
    // the telnet server leaves of the environment.
    for (const char* variable : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(variable)) {
        script += "export " + std::string(variable) + "=" + ShellQuote(value) + "\n";
      }
    }
    if (!callerTerminal.empty()) {
      script += "export ZELPHORIA_CALLER_TERMINAL=" + ShellQuote(callerTerminal) + "\n";
    }
    script.append("exec ").append(ShellCommand(DoorCommand())).append("\n");
    const auto path = work_.path() / "login";
    std::ofstream(path, std::ios::binary) << script;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  // Dials in: the telnet client in a terminal of its own, the server on the
  // connection it makes.
  void Dial(const std::string& callerTerminal) {
    const std::optional<std::string> telnetd = TelnetServerProgram();
    ASSERT_TRUE(telnetd) << "no telnet server: scripts/install-deps unpacks one into .deps/";
    const auto login = WriteLoginProgram(callerTerminal);
    std::ofstream(work_.path() / "caller.sh", std::ios::binary)
        << "exec timeout 300 telnet 127.0.0.1 " << server_.port() << "\n";
    tmux_.Open(caller, work_.path() / "caller.sh");
    ASSERT_TRUE(
        server_.ServeOne({.command = {*telnetd, "-h", "-E", login.string()}}, screenSeconds))
        << "the telnet client never connected";
    const auto pidFile = work_.path() / "door.pid";
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(pidFile); }, screenSeconds))
        << "the telnet server never started the door";
    doorPid_ = std::atoi(ReadWholeFile(pidFile).c_str());
  }

  CapturedScreen Screen() { return tmux_.Capture(caller); }

  void Await(std::string_view text) { tmux_.Await(caller, text); }
  void TypeAfter(std::string_view text, std::string_view keys) {
    tmux_.TypeAfter(caller, text, keys);
  }

  TempDir node_;
  TempDir work_;
  TmuxServer tmux_;
  TcpListener server_;
  pid_t doorPid_ = -1;
};

TEST_P(CallerOverTelnet, SubmitsAnAdKeyByKeyAndHangsUpMidScreen) {
  const TelnetCase& telnet = GetParam();
  node_.Write("DORINFO1.DEF", DropFile("COM1"));
  ASSERT_NO_FATAL_FAILURE(Dial(telnet.callerTerminal));

  // Single keys reach the door: the client is in character mode.
  TypeAfter("Quit", "s");
  TypeAfter("Submit Ad - Categories", "2");
  TypeAfter("Enter your ad", telnet.typedLine + "\r" + "As new\r" + "Call Ann\r");
  TypeAfter("Is this what you want", "y");
  Await("Remove Ad");
  const std::string saved = node_.Read("zelpa.dat");
  EXPECT_NE(saved.find("Joe Caller\r\n" + telnet.storedLine + "\r\nAs new\r\nCall Ann\r\n"),
            std::string::npos)
      << saved;
  EXPECT_EQ(saved.find('\0'), std::string::npos) << "a NUL was stored";
  // Byte 255 typed goes over telnet doubled, and is stored once; any other
  // 255 would start a telnet command.
  const auto count255 = [](const std::string& bytes) {
    return std::count(bytes.begin(), bytes.end(), '\xff');
  };
  EXPECT_EQ(count255(saved), count255(telnet.storedLine)) << "a telnet command was stored";
  const std::vector<std::string> files = node_.Names();

  // The board shows the ad; the caller closes the window there.
  TypeAfter("Remove Ad", "2");
  Await("Call Ann");
  // The ad's bytes are text to the client: nothing it answers ends the board.
  PauseMilliseconds(300);
  EXPECT_TRUE(Screen().Contains("Press any key")) << Screen().Text();
  if (telnet.callerTerminal == "utf8") {
    // Box lines as box lines, and each screen from the top row.
    EXPECT_TRUE(Screen().Contains("\u2502")) << Screen().Text();
    EXPECT_EQ(Screen().RowWith("Zelphoria Classified Ads"), 1) << Screen().Text();
  }
  const double closed = MonotonicNow();
  tmux_.Close(caller);
  ASSERT_TRUE(PollUntil([&] { return ProcessEnded(doorPid_); }, screenSeconds))
      << "the door kept running after the caller left";
  EXPECT_LE(MonotonicNow() - closed, 1.0) << "the door took more than a second to end";
  EXPECT_EQ(node_.Read("zelpa.dat"), saved);
  EXPECT_EQ(node_.Names(), files);
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, CallerOverTelnet,
                         ::testing::Values(TelnetCase{"AnsiTerminal", "", "Red bike \xff",
                                                      "Red bike \xff"},
                                           TelnetCase{"Utf8Terminal", "utf8",
                                                      "Caf\xc3\xa9 bikx\x7f"
                                                      "e",
                                                      "Caf\x82 bike"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zelphoria::testing
