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
  TcpListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1: " << std::strerror(errno);
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~TcpListener() {
    if (program_ > 0) {
      kill(program_, SIGKILL);
      waitpid(program_, nullptr, 0);
    }
    if (listener_ >= 0) close(listener_);
  }
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  int port() const { return port_; }

  // Takes the client's connection within `seconds` and starts `program` on
  // it, in a session of its own as a daemon's child runs; false when no
  // connection came or no process could be made.
  bool ServeOne(ProgramOnConnection program, double seconds) {
    pollfd watch{listener_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(seconds * 1000)) != 1) return false;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return false;
    std::vector<char*> argv;
    for (std::string& word : program.command) argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (program.environment) {
      for (std::string& variable : *program.environment) envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    program_ = fork();
    if (program_ == 0) {
      setsid();
      if (!program.directory.empty() && chdir(program.directory.c_str()) != 0) _exit(127);
      if (!PlaceConnection(connection, program.descriptor, program.errorOutput)) _exit(127);
      execve(argv[0], argv.data(), program.environment ? envp.data() : environ);
      _exit(127);
    }
    close(connection);
    return program_ > 0;
  }

  pid_t program() const { return program_; }

  // The program's exit status once it has ended (killedBy plus the signal
  // that ended it); nullopt while it runs.
  std::optional<int> Reap() {
    if (!status_) status_ = ReapDoor(program_);
    return status_;
  }

 private:
  // In the child: the connection where the program looks for it.
  static bool PlaceConnection(int connection, std::optional<int> descriptor, int errorOutput) {
    if (!descriptor) {
      for (const int stream : {0, 1, 2}) dup2(connection, stream);
      return true;
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return false;
    dup2(null, 0);
    dup2(null, 1);
    if (errorOutput >= 0) dup2(errorOutput, 2);
    // A descriptor duplicated onto itself would keep close-on-exec.
    if (connection == *descriptor) return fcntl(connection, F_SETFD, 0) == 0;
    return dup2(connection, *descriptor) == *descriptor;
  }

  int listener_ = -1;
  int port_ = 0;
  pid_t program_ = -1;
  std::optional<int> status_;
};

}  // namespace zelphoria::testing
