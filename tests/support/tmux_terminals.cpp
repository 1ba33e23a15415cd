#include "tmux_terminals.h"

namespace zelphoria::testing {

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

CommandResult RunCommand(const std::vector<std::string>& arguments) {
  CommandResult result;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned == 0) {
    char buffer[8192];
    for (;;) {
      const ssize_t count = read(pipeEnds[0], buffer, sizeof buffer);
      if (count > 0) {
        result.output.append(buffer, static_cast<std::size_t>(count));
      } else if (count == 0 || errno != EINTR) {
        break;
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(pipeEnds[0]);
  return result;
}

TmuxServer::TmuxServer(const std::filesystem::path& directory)
    : socket_("zelphoria-test-" + std::to_string(getpid()) + "-" + std::to_string(NextNumber())),
      config_(directory / "tmux.conf") {
  // No status line, so a session's one window is all terminal; nothing
  // from the user's own configuration.
  std::ofstream(config_) << "set -g status off\n"
                         << "set -g default-size " << width << "x" << height << "\n"
                         << "set -g default-terminal tmux-256color\n"
                         << "set -g history-limit 0\n";
}

TmuxServer::~TmuxServer() {
  Tmux({"kill-server"});
  std::error_code ignored;
  if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);
}

void TmuxServer::Open(const std::string& name, const std::filesystem::path& script) {
  const CommandResult result =
      Tmux({"new-session", "-d", "-s", name, "-x", std::to_string(width), "-y",
            std::to_string(height), "sh " + ShellQuote(script.string())});
  ASSERT_EQ(result.status, 0) << "tmux could not open the terminal " << name;
  if (socketPath_.empty()) {
    socketPath_ = Tmux({"display-message", "-p", "#{socket_path}"}).output;
    if (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
  }
}

void TmuxServer::Type(const std::string& name, std::string_view bytes) {
  if (bytes.empty()) return;
  std::vector<std::string> arguments = {"send-keys", "-t", name, "-H"};
  for (const char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
    arguments.push_back(hex);
  }
  EXPECT_EQ(Tmux(arguments).status, 0) << "tmux could not type on " << name;
}

void TmuxServer::Resize(const std::string& name, int columns, int rows) {
  EXPECT_EQ(
      Tmux({"resize-window", "-t", name, "-x", std::to_string(columns), "-y", std::to_string(rows)})
          .status,
      0)
      << "tmux could not resize " << name;
}

std::string TmuxServer::DevicePath(const std::string& name) {
  std::string path = Tmux({"display-message", "-p", "-t", name, "#{pane_tty}"}).output;
  if (!path.empty() && path.back() == '\n') path.pop_back();
  return path;
}

CapturedScreen TmuxServer::Capture(const std::string& name) {
  return ParseCapture(Tmux({"capture-pane", "-t", name, "-e", "-p", "-N"}).output);
}

void TmuxServer::Await(const std::string& name, std::string_view text) {
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_TRUE(PollUntil([&] { return Capture(name).Contains(text); }, screenSeconds))
      << "never shown: " << text << "\n"
      << Capture(name).Text();
}

void TmuxServer::TypeAfter(const std::string& name, std::string_view text, std::string_view keys) {
  Await(name, text);
  if (!::testing::Test::HasFatalFailure()) Type(name, keys);
}

int TmuxServer::NextNumber() {
  static std::atomic<int> number{0};
  return ++number;
}

CommandResult TmuxServer::Tmux(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", config_.string()});
  return RunCommand(arguments);
}

}  // namespace zelphoria::testing
