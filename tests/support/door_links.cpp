#include "door_links.h"

#include "target_programs.h"

namespace zelphoria::testing {

void TelnetView::Take(std::string_view bytes) {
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

DoorOnLink::DoorOnLink(LinkStart start) : telnet_(start.link == Link::telnetSocket) {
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
    for (std::string& word : DoorCommand()) command.push_back(std::move(word));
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
  std::vector<std::string> environment = DoorEnvironment(start.environment, !start.tracer.empty());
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
  if (listener_) AcceptTheDoor();
}

DoorOnLink::~DoorOnLink() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  HangUp();
  if (errors_ >= 0) close(errors_);
  if (spare_ >= 0) close(spare_);
}

void DoorOnLink::Type(std::string_view keys) {
  std::string bytes;
  for (const char key : keys) {
    bytes += key;
    if (telnet_ && key == '\r') bytes += '\0';
    if (telnet_ && key == iac) bytes += iac;
  }
  SendBytes(bytes);
}

void DoorOnLink::SendBytes(std::string_view bytes) const {
  ASSERT_EQ(write(send_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool DoorOnLink::Await(std::string_view text, double seconds) {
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

void DoorOnLink::TypeAfter(std::string_view text, std::string_view keys) {
  ASSERT_TRUE(Await(text)) << "no \"" << text << "\" in:\n" << shown() << errorsSaw_;
  Type(keys);
}

std::optional<int> DoorOnLink::AwaitExit(double seconds) {
  Pump([&] { return Ended(); }, seconds);
  // What the door wrote just before it ended.
  if (status_) {
    while (Drain(0)) {
    }
  }
  return status_;
}

void DoorOnLink::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

void DoorOnLink::EndInput() {
  if (send_ >= 0 && send_ != receive_) {
    close(send_);
    send_ = -1;
  } else if (send_ >= 0) {
    shutdown(send_, SHUT_WR);
  }
}

void DoorOnLink::HangUp() {
  if (send_ >= 0) close(send_);
  if (receive_ >= 0 && receive_ != send_) close(receive_);
  send_ = receive_ = -1;
}

std::string DoorOnLink::OnSpareSocket() const {
  std::string bytes;
  char buffer[4096];
  ssize_t count;
  while (spare_ >= 0 && (count = recv(spare_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

bool DoorOnLink::Listen() {
  listener_ = std::make_unique<TcpListener>();
  listenerPort_ = listener_->port();
  return listenerPort_ > 0;
}

void DoorOnLink::AcceptTheDoor() {
  const double deadline = MonotonicNow() + 10.0;
  while (MonotonicNow() < deadline) {
    pollfd watch[2] = {{listener_->descriptor(), POLLIN, 0}, {errors_, POLLIN, 0}};
    if (poll(watch, 2, 10) > 0 && (watch[0].revents & POLLIN) != 0) {
      send_ = receive_ = listener_->Accept();
      return;
    }
    if ((watch[1].revents & POLLIN) != 0) Drain(0);
    if (Ended()) return;
  }
}

bool DoorOnLink::Ended() {
  if (pid_ <= 0) return true;
  status_ = ReapDoor(pid_);
  return status_.has_value();
}

bool DoorOnLink::Drain(int milliseconds) {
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

}  // namespace zelphoria::testing
