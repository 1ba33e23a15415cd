#pragma once
// The door's command line: nothing, or the drop file's path, the operator's
// security level, the caller's connection, or one of the two options a
// board's operator asks a program for. The sysop's commands on the data
// files have a grammar of their own, in the kit, that gives the door's words
// to this one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/connection_request.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria {

// The status for a command line the door does not take (EX_USAGE).
inline constexpr int usageErrorStatus = 64;

struct CommandLine {
  enum class Action {
    runDoor,
    showHelp,
    showVersion,
    refuse,
  };
  Action action = Action::runDoor;
  // The drop file, or a directory holding one, to read instead of the
  // working directory's DORINFO1.DEF.
  std::optional<std::filesystem::path> dropFile;
  // --sysop-level N: a caller of this security level or more is the operator.
  std::optional<int> sysopLevel;
  std::string refusal;  // what was wrong, for Action::refuse
  // --log FILE: where the run's events are appended.
  std::optional<std::filesystem::path> logFile;

  // Where the caller is, when the board says so on the command line
  // rather than in the drop file or the environment.
  bool standardStreams = false;                  // --stdio
  std::optional<int> socketDescriptor;           // --socket FD
  bool telnet = false;                           // --telnet: the door speaks it
  std::optional<std::string> lineDevice;         // --line DEVICE, over ZELPHORIA_COM1/COM2
  std::optional<ConnectRequest> connectTo;       // --connect [HOST:]PORT: a board that listens
  std::optional<CallerTerminal> callerTerminal;  // --caller-terminal, over the environment
  // --caller-keys: what the caller's keys are, when what is sent stays
  // code page 437 (the board translates it): utf8 decodes them.
  std::optional<CallerTerminal> callerKeys;
  bool askCallerTerminal = false;  // --caller-terminal auto
};

// The value of --sysop-level, or of the setting `name` that gives the same:
// nullopt, and `refusal` saying why, when it is no security level.
std::optional<int> SysopLevelValue(std::string_view name, std::string_view value,
                                   std::string& refusal);

// The value of --caller-terminal, or with `keysOnly` of --caller-keys,
// which takes no auto; `name` is the option or the setting that gave it,
// and begins the refusal.
CallerTerminalName ReadCallerTerminalValue(std::string_view name, std::string_view value,
                                           bool keysOnly);

// `arguments` are the words after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// Takes the door's word at `at` into `line`, and `at` past the value it
// takes; what was wrong, "" when nothing was. A word the door does not know
// is refused.
std::string TakeDoorWord(const std::vector<std::string>& arguments, std::size_t& at,
                         CommandLine& line);

// Whether the line says where or how the caller is connected.
bool NamesConnection(const CommandLine& line);
// What the door's words may not be given with together; "" when none.
std::string DoorLineMismatch(const CommandLine& line);

// `word` is `option` alone or `option=VALUE`.
bool IsOption(std::string_view word, std::string_view option);
// The value of the option at `at`, after its "=" or as the next word (`at`
// then moves to it); nullopt when there is none.
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t& at,
                                       std::string_view option);
// A whole number of nine digits at most, no sign.
std::optional<int> LevelFrom(std::string_view text);

// The usage, with the synopsis and the options of the sysop's commands in
// their places.
std::string UsageText(std::string_view sysopSynopsis, std::string_view sysopOptions);
std::string VersionText();
// The version alone, such as 1.1.0.
std::string VersionNumber();

}  // namespace zelphoria
