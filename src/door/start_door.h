#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/host.h"

namespace zelphoria {

// Counts how often each data file was written with its defaults during one
// start-up. Each rewrite means a fresh start; a file that keeps being
// rewritten is never read back (a file system that loses writes), so the
// start-up stops instead of starting over for ever.
class FreshStarts {
 public:
  static constexpr int maxRewritesPerFile = 3;

  explicit FreshStarts(std::filesystem::path directory) : directory_(std::move(directory)) {}
  // Notes a rewrite of `fileName`; throws DoorError at the file's
  // maxRewritesPerFile-th rewrite.
  void NoteRewrite(std::string_view fileName);

 private:
  std::filesystem::path directory_;
  std::map<std::string, int, std::less<>> rewrites_;
};

// The status of a start whose drop file, named on the command line, is
// missing or cannot be read (EX_NOINPUT), so that a board can log it.
inline constexpr int dropFileNotReadStatus = 66;
// The status of a run whose board refused the connection the door was to
// make to it, or could not be reached (EX_UNAVAILABLE).
inline constexpr int connectionUnavailableStatus = 69;

// How a run ended. `status` is the exit status: 0 after quit, the idle
// limit or the drop-file message of the working directory's DORINFO1.DEF;
// dropFileNotReadStatus for a drop file the command line named;
// connectionUnavailableStatus for a board that refused the door; non-zero
// after an error report, which is on the console by then. `message` is the error report's text, or
// the drop-file message with its reason, when the run ended with one, so the entry can also hand it
// to a board's log; "" otherwise.
struct RunEnd {
  int status = 0;
  std::string message;
};

// Runs the start-up sequence and the main menu.
RunEnd StartDoor(Host& host);

}  // namespace zelphoria
