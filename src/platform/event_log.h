#pragma once
// The sysop's log file (--log, ZELPHORIA_LOG): one line an event, appended.
// Each line goes out in one write to a file opened for appending, so the
// lines of several doors on one log never mix; a log that cannot be
// written costs one warning and never stops the door.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "terminal/host.h"

namespace zelphoria {

// A text as the log shows it, safe on any terminal: valid UTF-8 stays, a
// byte that is none is shown as its code-page-437 glyph (the code page of
// the names and ads), and every character that may not go out raw
// (MayNotGoOutRaw: bytes below 32, 127, the C1 range, the characters that
// turn text around or hide it) is written as an escape such as \x1b or
// \u202e, never as itself. `quoted` also escapes '"' and
// '\', for a text between quotes.
std::string LogSafeText(std::string_view text, bool quoted = false);

// The local time as ISO 8601 with its offset, such as
// 2026-12-25T10:04:35+01:00.
std::string LogTime(std::time_t time);

class FileEventLog : public EventLog {
 public:
  using TimeSource = std::function<std::time_t()>;
  // The permissions a log the door makes is given, from those it was made
  // with.
  using ModeRule = std::function<mode_t(mode_t)>;

  // Opens `path` for appending, creating it (mode 666 less the umask, then
  // what `newLogMode` makes of that); a log that exists keeps its
  // permissions. A log that cannot be opened or written is told once to
  // `warnings`.
  FileEventLog(std::filesystem::path path, ErrorLog& warnings, TimeSource now = {},
               const ModeRule& newLogMode = {});

  void SetCaller(const std::string& node, const std::string& callerName) override;
  void Record(const std::string& event) override;

 private:
  void GiveMode(const ModeRule& newLogMode);
  void Warn(const std::string& what, const std::string& reason);

  std::filesystem::path path_;
  ErrorLog& warnings_;
  TimeSource now_;
  UniqueFd fd_;
  bool warned_ = false;
  std::string who_ = "node - -";  // the node and the caller, as each line shows them
};

}  // namespace zelphoria
