#pragma once
// The built door started the way a board starts it: in a node directory,
// the caller on a pseudo-terminal that ZELPHORIA_COM1 names, the operator
// at a real terminal. Both are tmux terminals: "console" runs the door,
// "caller" runs the caller relay, which shows the caller's side of the line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "captured_screen.h"
#include "drop_files.h"
#include "temp_dir.h"
#include "tmux_terminals.h"

namespace zelphoria::testing {

class DoorOnTerminals : public ::testing::Test {
 protected:
  static constexpr const char* console = "console";
  static constexpr const char* caller = "caller";

  DoorOnTerminals() : tmux_(work_.path()) {}

  // The caller's terminal and the line to the door; its path is what
  // ZELPHORIA_COM1 names. A UTF-8 caller gets the door's bytes as they are,
  // and the door is told to speak UTF-8 to it.
  void ConnectCaller(bool utf8Caller = false);

  // The door in the console terminal, in the node directory, with COM1 on
  // the caller's line when there is one. Its exit status lands in a file;
  // the terminal stays open afterwards, so its last screen can be read.
  // `prompt`, when given, is printed after the door as a shell's prompt is.
  void StartDoor(std::string_view prompt = {});

  CapturedScreen Console() { return tmux_.Capture(console); }
  void ResizeConsole(int columns, int rows) { tmux_.Resize(console, columns, rows); }
  CapturedScreen Caller() { return tmux_.Capture(caller); }
  void CallerTypes(std::string_view keys) { tmux_.Type(caller, keys); }
  void OperatorTypes(std::string_view keys) { tmux_.Type(console, keys); }

  // Waits until the console shows `text` (and the caller's screen too, when
  // a caller is connected).
  void AwaitBoth(std::string_view text);

  void AwaitConsole(std::string_view text);

  // The caller's keys, one at a time, each once the door has taken the one
  // before: a key goes in only after its screen shows `after`.
  void CallerTypesAfter(std::string_view after, std::string_view keys);

  // The two screens agree cell for cell under `pairing`, once both have
  // settled; the failure lists where they differ.
  void ExpectScreensAgree(const RowPairing& pairing);

  // The door's exit status once it has ended, or -1 when it did not end
  // within `seconds`.
  int AwaitExit(double seconds = screenSeconds);
  bool Ended() const { return std::filesystem::exists(StatusFile()); }

  const std::string& line() const { return line_; }

  TempDir node;
  std::vector<std::string> doorArguments;  // the door's command line

 private:
  std::filesystem::path StatusFile() const { return work_.path() / "status"; }

  void WriteScript(const std::string& name, const std::string& text);

  TempDir work_;  // scripts, the line's path, the exit status
  TmuxServer tmux_;
  std::string line_;
  bool utf8Caller_ = false;
};

}  // namespace zelphoria::testing
