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
#include "door_launch.h"
#include "drop_files.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

constexpr char iac = '\xff';
constexpr char will = '\xfb';
constexpr char wont = '\xfc';
constexpr char doIt = '\xfd';
constexpr char dont = '\xfe';
constexpr char sb = '\xfa';
constexpr char se = '\xf0';
constexpr char terminalType = 24;

enum class Link {
  terminal,     // a pseudo-terminal on standard input and output, left cooked
  pipes,        // standard input and output, the board's plain bytes
  socket,       // a socket on descriptor 3, the board's plain bytes
  telnetSocket  // a socket on descriptor 3 on which the door speaks telnet
};

// What the caller sees of the door's bytes, telnet commands taken out.
struct TelnetView {
  std::string text;
  std::string commands;  // every command the door sent, in order

  void Take(std::string_view bytes) {
    for (const char byte : bytes) {
      pending += byte;
      if (pending[0] != iac) {
        text += pending;
      } else if (pending.size() == 1) {
        continue;
      } else if (pending[1] == iac) {
        text += iac;
      } else if (pending[1] == sb) {
        if (pending.size() < 4 || pending[pending.size() - 2] != iac || pending.back() != se) {
          continue;
        }
        commands += pending;
      } else if (pending[1] == will || pending[1] == wont || pending[1] == doIt ||
                 pending[1] == dont) {
        if (pending.size() < 3) continue;
        commands += pending;
      } else {
        commands += pending;
      }
      pending.clear();
    }
  }

 private:
  std::string pending;
};

// The door started as a board does for one link: the caller's end of it
// stays here.
class DoorOnLink {
 public:
  DoorOnLink(Link link, const TempDir& node, std::vector<std::string> arguments)
      : telnet_(link == Link::telnetSocket) {
    int doorIn = -1;
    int doorOut = -1;
    int doorSocket = -1;
    if (link == Link::terminal) {
      send_ = receive_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      char name[128];
      if (send_ < 0 || grantpt(send_) != 0 || unlockpt(send_) != 0 ||
          ptsname_r(send_, name, sizeof name) != 0) {
        return;
      }
      terminalPath_ = name;
    } else if (link == Link::pipes) {
      int toDoor[2];
      int fromDoor[2];
      if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) return;
      doorIn = toDoor[0];
      send_ = toDoor[1];
      receive_ = fromDoor[0];
      doorOut = fromDoor[1];
    } else {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
      send_ = receive_ = pair[0];
      doorSocket = pair[1];
    }
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return;
    errors_ = errors[0];
    std::vector<std::string> command{ZELPHORIA_BINARY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = DoorEnvironment({});
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string directory = node.path().string();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int null = open("/dev/null", O_RDWR);
      if (chdir(directory.c_str()) != 0 || null < 0) _exit(127);
      if (!terminalPath_.empty()) {
        // The door's controlling terminal, as a board's forkpty makes it.
        doorIn = doorOut = open(terminalPath_.c_str(), O_RDWR);
        if (doorIn < 0) _exit(127);
      }
      dup2(doorIn >= 0 ? doorIn : null, 0);
      dup2(doorOut >= 0 ? doorOut : null, 1);
      dup2(errors[1], 2);
      if (doorSocket >= 0) dup2(doorSocket, 3);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    for (const int fd : {doorIn, doorOut, doorSocket, errors[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  ~DoorOnLink() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    HangUp();
    if (errors_ >= 0) close(errors_);
  }
  DoorOnLink(const DoorOnLink&) = delete;
  DoorOnLink& operator=(const DoorOnLink&) = delete;

  // The caller's keys, as a telnet client sends them when the door speaks
  // telnet: Enter as CR NUL, byte 255 as IAC IAC.
  void Type(std::string_view keys) {
    std::string bytes;
    for (const char key : keys) {
      bytes += key;
      if (telnet_ && key == '\r') bytes += '\0';
      if (telnet_ && key == iac) bytes += iac;
    }
    SendBytes(bytes);
  }
  void SendBytes(std::string_view bytes) const {
    ASSERT_EQ(write(send_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Waits until the door has shown `text` after what an earlier wait found.
  bool Await(std::string_view text, double seconds = 10.0) {
    bool found = false;
    Pump(
        [&] {
          const std::size_t at = shown().find(text, consumed_);
          if (at == std::string::npos) return false;
          consumed_ = at + text.size();
          return found = true;
        },
        seconds);
    return found;
  }
  void TypeAfter(std::string_view text, std::string_view keys) {
    ASSERT_TRUE(Await(text)) << "no \"" << text << "\" in:\n" << shown() << errorsSaw_;
    Type(keys);
  }

  // The exit status, or nullopt while the door still runs after `seconds`.
  std::optional<int> AwaitExit(double seconds = 10.0) {
    Pump([&] { return Ended(); }, seconds);
    return status_;
  }

  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }

  // The caller goes away: the board closes its end of the link.
  void HangUp() {
    if (send_ >= 0) close(send_);
    if (receive_ >= 0 && receive_ != send_) close(receive_);
    send_ = receive_ = -1;
  }

  const std::string& shown() const { return telnet_ ? view_.text : raw_; }
  const std::string& raw() const { return raw_; }
  const std::string& commands() const { return view_.commands; }
  const std::string& errors() const { return errorsSaw_; }
  const std::string& terminalPath() const { return terminalPath_; }

 private:
  bool Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    return true;
  }

  template <typename Done>
  void Pump(Done done, double seconds) {
    const double deadline = MonotonicNow() + seconds;
    while (!done() && MonotonicNow() < deadline) {
      if (Ended() && !Drain(0)) break;
      Drain(5);
    }
  }

  // Reads what came within `milliseconds`; false when nothing did.
  bool Drain(int milliseconds) {
    pollfd watch[2] = {{receive_, POLLIN, 0}, {errors_, POLLIN, 0}};
    if (poll(watch, 2, milliseconds) <= 0) return false;
    bool any = false;
    char buffer[4096];
    if ((watch[0].revents & POLLIN) != 0) {
      const ssize_t count = read(receive_, buffer, sizeof buffer);
      if (count > 0) {
        raw_.append(buffer, static_cast<std::size_t>(count));
        view_.Take(std::string_view(buffer, static_cast<std::size_t>(count)));
        any = true;
      }
    }
    if ((watch[1].revents & POLLIN) != 0) {
      const ssize_t count = read(errors_, buffer, sizeof buffer);
      if (count > 0) {
        errorsSaw_.append(buffer, static_cast<std::size_t>(count));
        any = true;
      }
    }
    return any;
  }

  bool telnet_;
  std::string terminalPath_;  // of a pseudo-terminal link
  pid_t pid_ = -1;
  int send_ = -1;
  int receive_ = -1;
  int errors_ = -1;
  std::optional<int> status_;
  std::string raw_;
  TelnetView view_;
  std::string errorsSaw_;
  std::size_t consumed_ = 0;
};

struct LinkCase {
  const char* name;
  Link link;
  std::string dropFileName;
  std::string dropFile;
  std::vector<std::string> arguments;
  std::string author = "Joey";  // DOOR32.SYS's alias
  // The door's controlling terminal hangs up with SIGHUP.
  int hangUpStatus = 1;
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
  DoorOnLink door(GetParam().link, node, GetParam().arguments);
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
  DoorOnLink door(GetParam().link, node, GetParam().arguments);
  ASSERT_TRUE(door.Await("Quit")) << door.shown() << door.errors();

  door.HangUp();

  EXPECT_EQ(door.AwaitExit(2.0), GetParam().hangUpStatus);
  if (GetParam().hangUpStatus == 1) {
    EXPECT_NE(door.errors().find("the line hung up"), std::string::npos) << door.errors();
  }
  EXPECT_EQ(node.Read("zelpa.dat"), AdStoreFile(OneAdInCategory2()));
}

// What a board sends at a hang-up, before it would send SIGTERM.
TEST_P(DoorOnEachLink, EndsWith129OnSighup) {
  DoorOnLink door(GetParam().link, node, GetParam().arguments);
  ASSERT_TRUE(door.Await("Quit")) << door.shown() << door.errors();

  door.Signal(SIGHUP);

  EXPECT_EQ(door.AwaitExit(2.0), 129);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, DoorOnEachLink,
    ::testing::Values(LinkCase{"CookedTerminalOnStdio",
                               Link::terminal,
                               "DOOR32.SYS",
                               Door32File({.commType = "2", .handle = "-1"}),
                               {"--stdio", "DOOR32.SYS"},
                               "Joey",
                               129},
                      // A board that runs the door on pipes and writes a DORINFO1.DEF.
                      LinkCase{"PipesOnStdio",
                               Link::pipes,
                               "DORINFO1.DEF",
                               DropFile("COM1"),
                               {"--stdio", "DORINFO1.DEF"},
                               "Joe Caller"},
                      // Older boards write handle -1 for stdio.
                      LinkCase{"PipesFromDoor32",
                               Link::pipes,
                               "DOOR32.SYS",
                               Door32File({.commType = "2", .handle = "-1"}),
                               {"DOOR32.SYS"}},
                      LinkCase{"SocketFromDoor32",
                               Link::socket,
                               "DOOR32.SYS",
                               Door32File({.commType = "2", .handle = "3"}),
                               {"DOOR32.SYS"}},
                      LinkCase{"SocketOnCommandLine",
                               Link::socket,
                               "DOOR32.SYS",
                               Door32File({.commType = "2", .handle = "3"}),
                               {"--socket", "3", "."}},
                      LinkCase{"RawTelnetSocket",
                               Link::telnetSocket,
                               "DOOR32.SYS",
                               Door32File({.commType = "2", .handle = "3"}),
                               {"--telnet", "DOOR32.SYS"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
