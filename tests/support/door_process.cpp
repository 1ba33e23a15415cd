#include "door_process.h"

#include "target_programs.h"

namespace zelphoria::testing {

std::optional<int> ReapDoor(pid_t& pid) {
  int status = 0;
  if (pid <= 0 || waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : killedBy + WTERMSIG(status);
}

bool EndsBelowTheScreen(const std::string& painted) {
  static const std::regex finish("\x1b\\[0m\x1b\\[[0-9]*(;1)?H(\r\n)?$");
  return std::regex_search(painted, finish);
}

DoorProcess::DoorProcess(const std::filesystem::path& nodeDirectory, DoorOptions options)
    : operatorTerminal_(options.operatorTerminal) {
  int errorPipe[2];
  if (pipe2(errorPipe, O_CLOEXEC) != 0) return;
  if (options.errorReaderGone) {
    close(errorPipe[0]);
    errorPipe[0] = -1;
  }
  std::vector<std::string> command = options.tracer;
  for (std::string& word : options.door.empty() ? DoorCommand() : options.door) {
    command.push_back(std::move(word));
  }
  command.insert(command.end(), options.arguments.begin(), options.arguments.end());
  std::vector<std::string> environment = options.environment;
  environment.push_back("ZELPHORIA_COM1=" + callerLine_.slavePath());
  pid_ = LaunchDoor({std::move(command), DoorEnvironment(environment, !options.tracer.empty()),
                     nodeDirectory.string(),
                     operatorTerminal_ != nullptr ? operatorTerminal_->slavePath() : "/dev/null",
                     options.errorsOnOperatorTerminal ? -1 : errorPipe[1],
                     std::move(options.inChild)});
  close(errorPipe[1]);
  errorOutput_ = errorPipe[0];
  if (errorOutput_ >= 0) fcntl(errorOutput_, F_SETFL, O_NONBLOCK);
}

DoorProcess::~DoorProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (errorOutput_ >= 0) close(errorOutput_);
}

void DoorProcess::Signal(int signal) const {
  if (pid_ > 0) kill(pid_, signal);
}

bool DoorProcess::AwaitCaller(std::string_view text, double seconds) {
  return AwaitCallerAny({text}, seconds).has_value();
}

std::optional<std::size_t> DoorProcess::AwaitCallerAny(const std::vector<std::string_view>& texts,
                                                       double seconds) {
  const auto found = [&]() -> std::optional<std::size_t> {
    std::size_t first = std::string::npos;
    std::optional<std::size_t> which;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const std::size_t at = callerSaw_.find(texts[i], consumed_);
      if (at < first) {
        first = at;
        which = i;
      }
    }
    if (which) consumed_ = first + texts[*which].size();
    return which;
  };
  std::optional<std::size_t> seen;
  Pump([&] { return (seen = found()).has_value() || Ended(); }, seconds);
  if (seen) return seen;
  if (Ended()) Pump([] { return false; }, 0.05);  // what is still on its way
  return found();
}

std::optional<int> DoorProcess::AwaitExit(double seconds) {
  Pump([&] { return Ended(); }, seconds);
  Pump([] { return false; }, 0.05);  // what is still on its way
  return status_;
}

bool DoorProcess::Ended() {
  if (pid_ <= 0) return true;
  status_ = ReapDoor(pid_);
  return status_.has_value();
}

void DoorProcess::Pump(const std::function<bool()>& done, double seconds) {
  const double deadline = MonotonicNow() + seconds;
  while (!done() && MonotonicNow() < deadline) {
    std::vector<pollfd> watch;
    std::vector<std::string*> into;
    auto add = [&](int fd, std::string* saw) {
      if (fd < 0) return;
      watch.push_back({fd, POLLIN, 0});
      into.push_back(saw);
    };
    add(callerLine_.master(), &callerSaw_);
    if (operatorTerminal_ != nullptr) add(operatorTerminal_->master(), &operatorSaw_);
    add(errorOutput_, &errorSaw_);
    if (poll(watch.data(), watch.size(), 5) <= 0) continue;
    bool anyBytes = false;
    for (std::size_t i = 0; i < watch.size(); ++i) {
      if ((watch[i].revents & POLLIN) == 0) continue;
      char buffer[65536];
      const ssize_t count = read(watch[i].fd, buffer, sizeof buffer);
      if (count <= 0) continue;
      into[i]->append(buffer, static_cast<std::size_t>(count));
      anyBytes = true;
    }
    // A side that has hung up stays ready without bytes: no spinning on it.
    if (!anyBytes) usleep(5000);
  }
}

}  // namespace zelphoria::testing
