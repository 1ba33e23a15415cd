#include "tcp_listener.h"

namespace zelphoria::testing {

TcpListener::TcpListener() {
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

TcpListener::~TcpListener() {
  if (program_ > 0) {
    kill(program_, SIGKILL);
    waitpid(program_, nullptr, 0);
  }
  if (listener_ >= 0) close(listener_);
}

bool TcpListener::ServeOne(ProgramOnConnection program, double seconds) {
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

std::optional<int> TcpListener::Reap() {
  if (!status_) status_ = ReapDoor(program_);
  return status_;
}

bool TcpListener::PlaceConnection(int connection, std::optional<int> descriptor, int errorOutput) {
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

}  // namespace zelphoria::testing
