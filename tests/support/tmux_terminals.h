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
std::string ShellQuote(std::string_view text);

struct CommandResult {
  int status = -1;
  std::string output;
};

// Runs a program (no shell) and collects its standard output.
CommandResult RunCommand(const std::vector<std::string>& arguments);

class TmuxServer {
 public:
  static constexpr int width = 80;
  static constexpr int height = 25;

  // `directory` holds the server's configuration; it outlives the server.
  explicit TmuxServer(const std::filesystem::path& directory);
  // The server goes, and with it every terminal and what runs in it; its
  // socket file goes too.
  ~TmuxServer();
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // A new 80 x 25 terminal named `name`, running `script` with sh.
  void Open(const std::string& name, const std::filesystem::path& script);

  // Closes the terminal as a caller closes a window: what runs in it gets
  // SIGHUP.
  void Close(const std::string& name) { Tmux({"kill-session", "-t", name}); }

  // Bytes as typed on the terminal's keyboard, each exactly as given.
  void Type(const std::string& name, std::string_view bytes);

  // The terminal takes a new size, as when its window is resized.
  void Resize(const std::string& name, int columns, int rows);

  // The terminal device what runs in the terminal has, such as /dev/pts/3.
  std::string DevicePath(const std::string& name);

  CapturedScreen Capture(const std::string& name);

  // Waits until the terminal shows `text`. After a fatal failure it does
  // nothing, instead of each step after it waiting for a screen that
  // cannot come.
  void Await(const std::string& name, std::string_view text);

  void TypeAfter(const std::string& name, std::string_view text, std::string_view keys);

 private:
  static int NextNumber();

  CommandResult Tmux(std::vector<std::string> arguments);

  std::string socket_;
  std::filesystem::path config_;
  std::string socketPath_;
};

}  // namespace zelphoria::testing
