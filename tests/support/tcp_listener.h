#pragma once
// A listener on a free port of 127.0.0.1 that takes one connection and
// starts a program on it: as a super-server starts a telnet server, with the
// connection as the server's standard input, output and error, or as a
// board hands a door the caller's raw socket on a descriptor of its own.
// The test keeps no copy of the connection, so it closes when the program
// ends.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "door_process.h"

extern char** environ;

namespace zelphoria::testing {

// The program started on a connection, and where it finds the connection.
struct ProgramOnConnection {
  std::vector<std::string> command;  // the program's path first
  // nullopt: the connection is standard input, output and error, as inetd
  // hands it over. A number above 2: the connection is that descriptor, and
  // standard input and output are /dev/null, as a board leaves them for a
  // door on the caller's raw socket.
  std::optional<int> descriptor = std::nullopt;
  std::optional<std::vector<std::string>> environment = std::nullopt;  // nullopt: this process's
  std::string directory = {};  // the working directory; empty: this process's
  int errorOutput = -1;        // standard error beside a descriptor; -1: this process's
};

class TcpListener {
 public:
  TcpListener();
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  int port() const { return port_; }
  // The listening socket, to poll for a connection.
  int descriptor() const { return listener_; }

  // Takes the next connection, waiting for it; its descriptor, or -1.
  int Accept() const { return accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }

  // Takes the client's connection within `seconds` and starts `program` on
  // it, in a session of its own as a daemon's child runs; false when no
  // connection came or no process could be made.
  bool ServeOne(ProgramOnConnection program, double seconds);

  pid_t program() const { return program_; }

  // The program's exit status once it has ended (killedBy plus the signal
  // that ended it); nullopt while it runs.
  std::optional<int> Reap();

 private:
  // In the child: the connection where the program looks for it.
  static bool PlaceConnection(int connection, std::optional<int> descriptor, int errorOutput);

  int listener_ = -1;
  int port_ = 0;
  pid_t program_ = -1;
  std::optional<int> status_;
};

}  // namespace zelphoria::testing
