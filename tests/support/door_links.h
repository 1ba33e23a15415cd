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
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door_launch.h"
#include "door_process.h"
#include "tcp_listener.h"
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

  void Take(std::string_view bytes);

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

  explicit DoorOnLink(LinkStart start);
  ~DoorOnLink();
  DoorOnLink(const DoorOnLink&) = delete;
  DoorOnLink& operator=(const DoorOnLink&) = delete;

  // The caller's keys, as a telnet client sends them when the door speaks
  // telnet: Enter as CR NUL, byte 255 as IAC IAC.
  void Type(std::string_view keys);
  void SendBytes(std::string_view bytes) const;

  // Waits until the door has shown `text` after what an earlier wait found.
  bool Await(std::string_view text, double seconds = 10.0);
  void TypeAfter(std::string_view text, std::string_view keys);

  // The exit status, or nullopt while the door still runs after `seconds`.
  std::optional<int> AwaitExit(double seconds = 10.0);

  void Signal(int signal) const;

  // The caller's input ends and what the door sends is still read, as for
  // a script piped into the door.
  void EndInput();

  // The caller goes away: the board closes its end of the link.
  void HangUp();

  const std::string& shown() const { return telnet_ ? view_.text : raw_; }
  const std::string& raw() const { return raw_; }
  const std::string& commands() const { return view_.commands; }
  const std::string& errors() const { return errorsSaw_; }
  const std::string& terminalPath() const { return terminalPath_; }
  pid_t pid() const { return pid_; }

  // What the door wrote to the spare socket, without waiting.
  std::string OnSpareSocket() const;

 private:
  // A listener link: the board's socket on a free port of 127.0.0.1.
  bool Listen();

  // The door's connection becomes the caller's end, as the board relays
  // it; none when the door ends or does not connect within ten seconds.
  void AcceptTheDoor();

  bool Ended();

  template <typename Done>
  void Pump(Done done, double seconds) {
    const double deadline = MonotonicNow() + seconds;
    while (!done() && MonotonicNow() < deadline) {
      if (Ended() && !Drain(0)) break;
      Drain(5);
    }
  }

  // Reads what came within `milliseconds`; false when nothing did.
  bool Drain(int milliseconds);

  bool telnet_;
  std::string terminalPath_;  // of a pseudo-terminal link
  pid_t pid_ = -1;
  int send_ = -1;
  int receive_ = -1;
  int errors_ = -1;
  int spare_ = -1;
  std::unique_ptr<TcpListener> listener_;  // for a door that connects to the board
  int listenerPort_ = 0;
  std::optional<int> status_;
  std::string raw_;
  TelnetView view_;
  std::string errorsSaw_;
  std::size_t consumed_ = 0;
};

}  // namespace zelphoria::testing
