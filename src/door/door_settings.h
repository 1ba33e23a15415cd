#pragma once
// The door's settings file, zelphoria.conf in its data directory: the
// options that are settings rather than the connection, for boards whose
// door command has no room for them. One `name = value` a line; the
// command line wins over the file, and the file over the environment.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "data/store_files.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria {

inline constexpr std::string_view settingsFileName = "zelphoria.conf";
// The most the door reads of it: a few lines, written by hand.
inline constexpr std::size_t maxSettingsFileBytes = std::size_t{64} << 10;
// The status of a start whose settings file cannot be read or holds a bad
// line: a failed start's (EX_NOINPUT), so that a board logs it.
inline constexpr int settingsFaultStatus = 66;

// What the file gives; a setting it does not name is nullopt.
struct DoorSettings {
  std::optional<CallerTerminal> callerTerminal = {};  // caller-terminal
  bool askCallerTerminal = false;                     // caller-terminal = auto
  std::optional<CallerTerminal> callerKeys = {};      // caller-keys
  std::optional<int> sysopLevel = {};                 // sysop-level
  std::optional<std::filesystem::path> logFile = {};  // log
  std::optional<bool> telnet = {};                    // telnet = yes or no
  std::optional<std::string> com1Device = {};         // com1
  std::optional<std::string> com2Device = {};         // com2

  bool operator==(const DoorSettings&) const = default;
};

// How many settings `settings` gives.
int SettingsGiven(const DoorSettings& settings);

// What is wrong with the file: at `line` (from 1), or with the file as a
// whole when `line` is 0.
struct SettingsFault {
  std::size_t line = 0;
  std::string what;
};

struct ParsedSettings {
  DoorSettings settings;  // none at all when there is a fault
  std::optional<SettingsFault> fault;
};

// The file's bytes: LF or CR LF line ends, a UTF-8 byte-order mark at the
// start skipped. A line blank or whose first character but blanks is `#`
// says nothing; any other is `name = value`, blanks around either taken
// off, the value's inner blanks kept. A name not known, a name given
// twice, a value the setting does not take, a line without `=` or with a
// control byte: the fault at that line.
ParsedSettings ParseDoorSettings(std::string_view bytes);

// The settings file of a directory as the door found it.
struct SettingsFile {
  std::filesystem::path path;
  bool found = false;     // false: there is none, and no settings
  DoorSettings settings;  // a relative path in it taken from the file's directory
  std::optional<SettingsFault> fault;

  // The fault as a report names it: the file, the line and what is wrong.
  std::string FaultText() const;
};

// Reads `directory`'s settings file; a missing one gives no settings and
// no fault.
SettingsFile ReadSettingsFile(const std::filesystem::path& directory,
                              StoreFiles& files = SystemFiles());

}  // namespace zelphoria
