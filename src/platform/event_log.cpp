#include "platform/event_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "base/characters.h"
#include "base/cp437.h"

namespace zelphoria {
namespace {

void AppendEscape(std::string& out, const char* format, unsigned value) {
  char escape[16];
  std::snprintf(escape, sizeof escape, format, value);
  out += escape;
}

// A character as itself, or as its code point where it may not go out raw.
void AppendCharacter(std::string& out, char32_t character, std::string_view raw) {
  if (MayNotGoOutRaw(character)) {
    AppendEscape(out, "\\u%04x", static_cast<unsigned>(character));
  } else {
    out.append(raw);
  }
}

void AppendAscii(std::string& out, unsigned char byte, bool quoted) {
  if (MayNotGoOutRaw(byte)) {
    AppendEscape(out, "\\x%02x", byte);
    return;
  }
  if (quoted && (byte == '"' || byte == '\\')) out.push_back('\\');
  out.push_back(static_cast<char>(byte));
}

}  // namespace

std::string LogSafeText(std::string_view text, bool quoted) {
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 128) {
      AppendAscii(safe, byte, quoted);
      ++at;
    } else if (const Utf8Char decoded = DecodeUtf8(text.substr(at)); decoded.length > 1) {
      AppendCharacter(safe, decoded.character, text.substr(at, decoded.length));
      at += decoded.length;
    } else {
      // A byte that is no UTF-8 is the door's own code page.
      const char32_t character = Cp437ToUnicode(byte);
      std::string glyph;
      AppendUtf8(glyph, character);
      AppendCharacter(safe, character, glyph);
      ++at;
    }
  }
  return safe;
}

std::string LogTime(std::time_t time) {
  std::tm local{};
  localtime_r(&time, &local);
  char stamp[64];
  const std::size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local);
  if (length < 2) return "-";
  // ISO 8601 writes the offset's hours and minutes apart: +01:00.
  std::string shown(stamp, length - 2);
  shown += ':';
  shown.append(stamp + length - 2, 2);
  return shown;
}

FileEventLog::FileEventLog(std::filesystem::path path, ErrorLog& warnings, TimeSource now,
                           const ModeRule& newLogMode)
    : path_(std::move(path)), warnings_(warnings), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::time(nullptr); };
  // Not blocking: a FIFO without a reader, or one that is full, must not
  // hold the door up.
  constexpr int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  fd_.Reset(::open(path_.c_str(), flags));
  if (!fd_.valid() && errno == ENOENT) {
    fd_.Reset(::open(path_.c_str(), flags | O_CREAT | O_EXCL, 0666));
    if (fd_.valid()) {
      GiveMode(newLogMode);
    } else if (errno == EEXIST) {  // another door made it meanwhile, or a link leads nowhere
      fd_.Reset(::open(path_.c_str(), flags | O_CREAT, 0666));
    }
  }
  if (!fd_.valid()) Warn("open", std::strerror(errno));
}

// A log without the permissions it should have still takes this door's
// lines; another user's door will say it cannot open it.
void FileEventLog::GiveMode(const ModeRule& newLogMode) {
  struct stat status {};
  if (!newLogMode || ::fstat(fd_.get(), &status) != 0) return;
  const mode_t made = status.st_mode & 07777;
  const mode_t wanted = newLogMode(made);
  if (wanted != made) ::fchmod(fd_.get(), wanted);
}

void FileEventLog::SetCaller(const std::string& node, const std::string& callerName) {
  who_ = "node " + (node.empty() ? std::string("-") : LogSafeText(node)) + " \"" +
         LogSafeText(callerName, true) + "\"";
}

void FileEventLog::Record(const std::string& event) {
  if (!fd_.valid()) return;
  const std::string line = LogTime(now_()) + " " + who_ + " " + LogSafeText(event) + "\n";
  // One write a line: with O_APPEND each lands whole at the end of the
  // file, whatever other doors write at the same moment.
  const ssize_t written = ::write(fd_.get(), line.data(), line.size());
  if (written < 0) {
    Warn("write to", std::strerror(errno));
  } else if (static_cast<std::size_t>(written) != line.size()) {
    Warn("write to", "only part of a line was written");
  }
}

void FileEventLog::Warn(const std::string& what, const std::string& reason) {
  if (warned_) return;
  warned_ = true;
  warnings_.Note("cannot " + what + " the log " + path_.string() + " (" + reason +
                 "); the run goes on without it");
}

}  // namespace zelphoria
