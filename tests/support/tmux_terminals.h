#pragma once
// Real terminals for end-to-end tests: a tmux server of the test's own
// (its own socket, killed when the test ends) whose sessions are 80 x 25
// terminals. Keys are typed with send-keys, screens read with capture-pane.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "captured_screen.h"
#include "wait.h"

extern char** environ;

namespace zelphoria::testing {

// A text for a POSIX shell that stands for exactly `text`.
inline std::string ShellQuote(std::string_view text) {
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

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a program (no shell) and collects its standard output.
inline CommandResult RunCommand(const std::vector<std::string>& arguments) {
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

class TmuxServer {
 public:
  static constexpr int width = 80;
  static constexpr int height = 25;

  // `directory` holds the server's configuration; it outlives the server.
  explicit TmuxServer(const std::filesystem::path& directory)
      : socket_("zelphoria-test-" + std::to_string(getpid()) + "-" + std::to_string(NextNumber())),
        config_(directory / "tmux.conf") {
    // No status line, so a session's one window is all terminal; nothing
    // from the user's own configuration.
    std::ofstream(config_) << "set -g status off\n"
                           << "set -g default-size " << width << "x" << height << "\n"
                           << "set -g default-terminal tmux-256color\n"
                           << "set -g history-limit 0\n";
  }
  // The server goes, and with it every terminal and what runs in it; its
  // socket file goes too.
  ~TmuxServer() {
    Tmux({"kill-server"});
    std::error_code ignored;
    if (!socketPath_.empty()) std::filesystem::remove(socketPath_, ignored);
  }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // A new 80 x 25 terminal named `name`, running `script` with sh.
  void Open(const std::string& name, const std::filesystem::path& script) {
    const CommandResult result =
        Tmux({"new-session", "-d", "-s", name, "-x", std::to_string(width), "-y",
              std::to_string(height), "sh " + ShellQuote(script.string())});
    ASSERT_EQ(result.status, 0) << "tmux could not open the terminal " << name;
    if (socketPath_.empty()) {
      socketPath_ = Tmux({"display-message", "-p", "#{socket_path}"}).output;
      if (!socketPath_.empty() && socketPath_.back() == '\n') socketPath_.pop_back();
    }
  }

  // Closes the terminal as a caller closes a window: what runs in it gets
  // SIGHUP.
  void Close(const std::string& name) { Tmux({"kill-session", "-t", name}); }

  // Bytes as typed on the terminal's keyboard, each exactly as given.
  void Type(const std::string& name, std::string_view bytes) {
    if (bytes.empty()) return;
    std::vector<std::string> arguments = {"send-keys", "-t", name, "-H"};
    for (const char byte : bytes) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
      arguments.push_back(hex);
    }
    EXPECT_EQ(Tmux(arguments).status, 0) << "tmux could not type on " << name;
  }

  // The terminal takes a new size, as when its window is resized.
  void Resize(const std::string& name, int columns, int rows) {
    EXPECT_EQ(Tmux({"resize-window", "-t", name, "-x", std::to_string(columns), "-y",
                    std::to_string(rows)})
                  .status,
              0)
        << "tmux could not resize " << name;
  }

  // The terminal device what runs in the terminal has, such as /dev/pts/3.
  std::string DevicePath(const std::string& name) {
    std::string path = Tmux({"display-message", "-p", "-t", name, "#{pane_tty}"}).output;
    if (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
  }

  CapturedScreen Capture(const std::string& name) {
    return ParseCapture(Tmux({"capture-pane", "-t", name, "-e", "-p", "-N"}).output);
  }

  // Waits until the terminal shows `text`. After a fatal failure it does
  // nothing, instead of each step after it waiting for a screen that
  // cannot come.
  void Await(const std::string& name, std::string_view text) {
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(PollUntil([&] { return Capture(name).Contains(text); }, screenSeconds))
        << "never shown: " << text << "\n"
        << Capture(name).Text();
  }

  void TypeAfter(const std::string& name, std::string_view text, std::string_view keys) {
    Await(name, text);
    if (!::testing::Test::HasFatalFailure()) Type(name, keys);
  }

 private:
  static int NextNumber() {
    static std::atomic<int> number{0};
    return ++number;
  }

  CommandResult Tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", config_.string()});
    return RunCommand(arguments);
  }

  std::string socket_;
  std::filesystem::path config_;
  std::string socketPath_;
};

}  // namespace zelphoria::testing
