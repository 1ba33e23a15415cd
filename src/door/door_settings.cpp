#include "door/door_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <map>
#include <string>

#include "base/characters.h"
#include "data/damaged_file.h"
#include "data/node_directory.h"
#include "door/command_line.h"

namespace zelphoria {
namespace {

// Takes `value` into `settings`; what is wrong with it, or "" when taken.
using TakeValue = std::string (*)(std::string_view value, DoorSettings& settings);

std::string TakeCallerTerminal(std::string_view value, DoorSettings& settings) {
  const CallerTerminalName named = ReadCallerTerminalValue("caller-terminal", value, false);
  settings.callerTerminal = named.terminal;
  settings.askCallerTerminal = named.probe;
  return named.refusal;
}

std::string TakeCallerKeys(std::string_view value, DoorSettings& settings) {
  const CallerTerminalName named = ReadCallerTerminalValue("caller-keys", value, true);
  settings.callerKeys = named.terminal;
  return named.refusal;
}

std::string TakeSysopLevel(std::string_view value, DoorSettings& settings) {
  std::string refusal;
  settings.sysopLevel = SysopLevelValue("sysop-level", value, refusal);
  return refusal;
}

std::string TakeLog(std::string_view value, DoorSettings& settings) {
  if (value.empty()) return "log needs a path";
  settings.logFile = std::filesystem::path(value);
  return "";
}

std::string TakeTelnet(std::string_view value, DoorSettings& settings) {
  const std::string word = AsciiLower(value);
  if (word != "yes" && word != "no") {
    return "telnet takes yes or no, not \"" + std::string(value) + "\"";
  }
  settings.telnet = word == "yes";
  return "";
}

std::string TakeDevice(std::string_view name, std::string_view value,
                       std::optional<std::string>& device) {
  if (value.empty()) return std::string(name) + " needs a terminal device, such as /dev/ttyUSB0";
  device = std::string(value);
  return "";
}

std::string TakeCom1(std::string_view value, DoorSettings& settings) {
  return TakeDevice("com1", value, settings.com1Device);
}

std::string TakeCom2(std::string_view value, DoorSettings& settings) {
  return TakeDevice("com2", value, settings.com2Device);
}

struct Setting {
  std::string_view name;
  TakeValue take;
};

constexpr Setting settingNames[] = {
    {"caller-terminal", TakeCallerTerminal},
    {"caller-keys", TakeCallerKeys},
    {"sysop-level", TakeSysopLevel},
    {"log", TakeLog},
    {"telnet", TakeTelnet},
    {"com1", TakeCom1},
    {"com2", TakeCom2},
};

// Options of the command line alone: the connection and the call.
constexpr std::string_view commandLineOnly[] = {"stdio", "socket", "line", "connect", "dir"};

std::string UnknownName(std::string_view name) {
  for (const std::string_view option : commandLineOnly) {
    if (name == option) {
      return std::string(name) + " goes on the command line (--" + std::string(name) +
             "), not in the settings file";
    }
  }
  std::string known;
  for (const Setting& setting : settingNames) {
    known += (known.empty() ? "" : ", ") + std::string(setting.name);
  }
  return "no setting \"" + std::string(name) + "\" (" + known + ")";
}

constexpr std::string_view blanks = " \t";

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// What is wrong with a line's bytes alone; "" when nothing.
std::string ControlByteIn(std::string_view line) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 32 && byte != '\t') || byte == 127) {
      return "holds the control byte " + std::to_string(byte);
    }
  }
  return "";
}

// Takes one line into `settings`; what is wrong with it, or "" when it is
// sound. `firstAt` holds the line each name was given at.
std::string TakeLine(std::string_view line, std::size_t number,
                     std::map<std::string, std::size_t, std::less<>>& firstAt,
                     DoorSettings& settings) {
  // Lines that end in CR alone are one line here, which may begin as a
  // comment: the settings after it would be lost unseen.
  if (line.find('\r') != std::string_view::npos) {
    return "holds a CR that ends no line (lines end in LF or CR LF)";
  }
  const std::string_view content = Trimmed(line);
  if (content.empty() || content.front() == '#') return "";
  if (std::string fault = ControlByteIn(line); !fault.empty()) return fault;
  const std::size_t equals = content.find('=');
  if (equals == std::string_view::npos) return "is not name = value";
  const std::string_view name = Trimmed(content.substr(0, equals));
  if (name.empty()) return "has no name before the =";
  const Setting* setting = nullptr;
  for (const Setting& known : settingNames) {
    if (known.name == name) setting = &known;
  }
  if (setting == nullptr) return UnknownName(name);
  if (const auto first = firstAt.find(name); first != firstAt.end()) {
    return std::string(name) + " is given twice (first at line " + std::to_string(first->second) +
           ")";
  }
  firstAt.emplace(std::string(name), number);
  return setting->take(Trimmed(content.substr(equals + 1)), settings);
}

constexpr std::string_view byteOrderMark = "\xef\xbb\xbf";

std::filesystem::path FromDirectory(const std::filesystem::path& directory,
                                    const std::filesystem::path& path) {
  return path.is_absolute() ? path : directory / path;
}

// The settings choose the file a door appends its log to and the lines it
// opens, so they are taken only from a file that its owner alone may
// change, and whose owner is the door's user, root or the data directory's:
// in a directory a group shares, another of the group could otherwise put
// a file of their own there for every other user's door.
std::optional<std::string> WhyNotTrusted(StoreFiles& files, const std::filesystem::path& directory,
                                         const FileContents& contents) {
  if ((contents.mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(contents.mode & 0777));
    return std::string("may be changed by others than its owner (mode ") + mode +
           "); a door takes its settings only from a file its owner alone may change "
           "(chmod go-w)";
  }
  const uid_t user = files.User();
  if (contents.owner == 0 || contents.owner == user) return std::nullopt;
  const FileStatus folder = files.Status(directory);
  if (folder.found() && contents.owner == folder.owner) return std::nullopt;
  return "belongs to user " + std::to_string(contents.owner) +
         ", who is neither the door's user (" + std::to_string(user) +
         "), root nor the directory's owner; a door takes its settings only from theirs";
}

}  // namespace

int SettingsGiven(const DoorSettings& settings) {
  return settings.callerTerminal.has_value() + settings.callerKeys.has_value() +
         settings.sysopLevel.has_value() + settings.logFile.has_value() +
         settings.telnet.has_value() + settings.com1Device.has_value() +
         settings.com2Device.has_value();
}

ParsedSettings ParseDoorSettings(std::string_view bytes) {
  if (bytes.starts_with(byteOrderMark)) bytes.remove_prefix(byteOrderMark.size());
  ParsedSettings parsed;
  std::map<std::string, std::size_t, std::less<>> firstAt;
  std::size_t number = 0;
  while (!bytes.empty()) {
    ++number;
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (std::string fault = TakeLine(line, number, firstAt, parsed.settings); !fault.empty()) {
      return {DoorSettings{}, SettingsFault{number, std::move(fault)}};
    }
  }
  return parsed;
}

std::string SettingsFile::FaultText() const {
  if (!fault) return "";
  if (fault->line == 0) return path.string() + " " + fault->what;
  return path.string() + ", line " + std::to_string(fault->line) + ": " + fault->what;
}

SettingsFile ReadSettingsFile(const std::filesystem::path& directory, StoreFiles& files) {
  SettingsFile file;
  file.path = directory / settingsFileName;
  FileContents contents;
  try {
    contents = ReadFileAt(files, file.path, maxSettingsFileBytes);
  } catch (const std::exception& error) {
    file.found = true;
    file.fault = SettingsFault{0, std::string("cannot be used (") + error.what() + ")"};
    return file;
  }
  if (!contents.bytes) {
    // No directory there is the sysop's command's to report.
    const bool missing = contents.error == ENOENT || contents.error == ENOTDIR;
    if (missing && !contents.stamp.exists) return file;
    file.found = true;
    file.fault = SettingsFault{0, CannotBeRead(contents.error)};
    return file;
  }
  file.found = true;
  if (std::optional<std::string> why = WhyNotTrusted(files, directory, contents)) {
    file.fault = SettingsFault{0, std::move(*why)};
    return file;
  }
  ParsedSettings parsed = ParseDoorSettings(*contents.bytes);
  file.fault = std::move(parsed.fault);
  file.settings = std::move(parsed.settings);
  if (file.settings.logFile)
    file.settings.logFile = FromDirectory(directory, *file.settings.logFile);
  for (auto* device : {&file.settings.com1Device, &file.settings.com2Device}) {
    if (*device) *device = FromDirectory(directory, **device).string();
  }
  return file;
}

}  // namespace zelphoria
