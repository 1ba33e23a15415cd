#pragma once
// The built door started with the caller on a link of the kind a board
// hands over (a pseudo-terminal, pipes or a socket on standard input and
// output or descriptor 3, or a board's listener the door connects to); the
// caller's end stays with the test, which speaks telnet on it where the
// door does.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door_launch.h"
#include "door_process.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {

constexpr char iac = '\xff';
constexpr char will = '\xfb';
constexpr char wont = '\xfc';
constexpr char doIt = '\xfd';
constexpr char dont = '\xfe';
constexpr char sb = '\xfa';
constexpr char se = '\xf0';
constexpr char terminalType = 24;

enum class Link {
  terminal,      // a pseudo-terminal on standard input and output, left cooked
  pipes,         // standard input and output, the board's plain bytes
  socket,        // a socket on descriptor 3, the board's plain bytes
  telnetSocket,  // a socket on descriptor 3 on which the door speaks telnet
  listener,      // the board listens on 127.0.0.1 and the door connects to it
};

// In a listener link's command, the port the board listens on.
inline constexpr std::string_view listenerPortMark = "@PORT@";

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

// How a board starts the door on a link.
struct LinkStart {
  Link link = Link::terminal;
  std::filesystem::path directory = {};     // the door's start-up directory
  std::vector<std::string> arguments = {};  // the door's, after its path
  // A whole command instead, such as a board's script and what the board
  // passes it; the door is the program it ends in.
  std::vector<std::string> command = {};
  int socketDescriptor = 3;  // where a socket link is inherited
  // A second socket the board leaves open to the door beside a terminal
  // link; its other end stays here, and the door must leave it alone.
  int spareSocketDescriptor = -1;
  std::vector<std::string> environment = {};  // the board's variables
  std::vector<std::string> tracer = {};       // a command that runs the door, such as strace
};

// The door started as a board does for one link: the caller's end of it
// stays here.
class DoorOnLink {
 public:
  DoorOnLink(Link link, const std::filesystem::path& node, std::vector<std::string> arguments,
             std::vector<std::string> tracer = {})
      : DoorOnLink(LinkStart{.link = link,
                             .directory = node,
                             .arguments = std::move(arguments),
                             .tracer = std::move(tracer)}) {}

  explicit DoorOnLink(LinkStart start) : telnet_(start.link == Link::telnetSocket) {
    int doorIn = -1;
    int doorOut = -1;
    int doorSocket = -1;
    if (start.link == Link::terminal) {
      send_ = receive_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
      char name[128];
      if (send_ < 0 || grantpt(send_) != 0 || unlockpt(send_) != 0 ||
          ptsname_r(send_, name, sizeof name) != 0) {
        return;
      }
      terminalPath_ = name;
    } else if (start.link == Link::pipes) {
      int toDoor[2];
      int fromDoor[2];
      if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) return;
      doorIn = toDoor[0];
      send_ = toDoor[1];
      receive_ = fromDoor[0];
      doorOut = fromDoor[1];
    } else if (start.link == Link::listener) {
      if (!Listen()) return;
    } else {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
      send_ = receive_ = pair[0];
      doorSocket = pair[1];
    }
    int spareSocket = -1;
    if (start.spareSocketDescriptor >= 0) {
      int pair[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
      spare_ = pair[0];
      spareSocket = pair[1];
    }
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return;
    errors_ = errors[0];
    std::vector<std::string> command = start.tracer;
    if (start.command.empty()) {
      command.push_back(ZELPHORIA_BINARY);
      command.insert(command.end(), start.arguments.begin(), start.arguments.end());
    } else {
      command.insert(command.end(), start.command.begin(), start.command.end());
    }
    for (std::string& word : command) {
      for (std::size_t at = word.find(listenerPortMark); at != std::string::npos;
           at = word.find(listenerPortMark)) {
        word.replace(at, listenerPortMark.size(), std::to_string(listenerPort_));
      }
    }
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment =
        DoorEnvironment(start.environment, !start.tracer.empty());
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::string directory = start.directory.string();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
      if (chdir(directory.c_str()) != 0 || null < 0) _exit(127);
      if (!terminalPath_.empty()) {
        // The door's controlling terminal, as a board's forkpty makes it.
        doorIn = doorOut = open(terminalPath_.c_str(), O_RDWR);
        if (doorIn < 0) _exit(127);
      }
      // Above every descriptor the door is handed, so placing one never
      // overwrites another still to be placed.
      const auto lifted = [](int fd) { return fd < 0 ? fd : fcntl(fd, F_DUPFD_CLOEXEC, 64); };
      const int in = lifted(doorIn >= 0 ? doorIn : null);
      const int out = lifted(doorOut >= 0 ? doorOut : null);
      const int error = lifted(errors[1]);
      const int socket = lifted(doorSocket);
      const int spare = lifted(spareSocket);
      dup2(in, 0);
      dup2(out, 1);
      dup2(error, 2);
      if (socket >= 0) dup2(socket, start.socketDescriptor);
      if (spare >= 0) dup2(spare, start.spareSocketDescriptor);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    for (const int fd : {doorIn, doorOut, doorSocket, spareSocket, errors[1]}) {
      if (fd >= 0) close(fd);
    }
    if (listener_ >= 0) AcceptTheDoor();
  }
  ~DoorOnLink() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    HangUp();
    if (errors_ >= 0) close(errors_);
    if (spare_ >= 0) close(spare_);
    if (listener_ >= 0) close(listener_);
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
    // What the door wrote just before it ended.
    if (status_) {
      while (Drain(0)) {
      }
    }
    return status_;
  }

  void Signal(int signal) const {
    if (pid_ > 0) kill(pid_, signal);
  }

  // The caller's input ends and what the door sends is still read, as for
  // a script piped into the door.
  void EndInput() {
    if (send_ >= 0 && send_ != receive_) {
      close(send_);
      send_ = -1;
    } else if (send_ >= 0) {
      shutdown(send_, SHUT_WR);
    }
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
  pid_t pid() const { return pid_; }

  // What the door wrote to the spare socket, without waiting.
  std::string OnSpareSocket() const {
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while (spare_ >= 0 && (count = recv(spare_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

 private:
  // A listener link: the board's socket on a free port of 127.0.0.1.
  bool Listen() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const auto at = reinterpret_cast<sockaddr*>(&address);
    if (listener_ < 0 || bind(listener_, at, length) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, at, &length) != 0) {
      return false;
    }
    listenerPort_ = ntohs(address.sin_port);
    return true;
  }

  // The door's connection becomes the caller's end, as the board relays
  // it; none when the door ends or does not connect within ten seconds.
  void AcceptTheDoor() {
    const double deadline = MonotonicNow() + 10.0;
    while (MonotonicNow() < deadline) {
      pollfd watch[2] = {{listener_, POLLIN, 0}, {errors_, POLLIN, 0}};
      if (poll(watch, 2, 10) > 0 && (watch[0].revents & POLLIN) != 0) {
        send_ = receive_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        return;
      }
      if ((watch[1].revents & POLLIN) != 0) Drain(0);
      if (Ended()) return;
    }
  }

  bool Ended() {
    if (pid_ <= 0) return true;
    status_ = ReapDoor(pid_);
    return status_.has_value();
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
  int spare_ = -1;
  int listener_ = -1;
  int listenerPort_ = 0;
  std::optional<int> status_;
  std::string raw_;
  TelnetView view_;
  std::string errorsSaw_;
  std::size_t consumed_ = 0;
};

}  // namespace zelphoria::testing
