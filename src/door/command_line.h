#pragma once
// The door's command line: nothing, or the drop file's path, the operator's
// security level, or one of the two options a board's operator asks a
// program for.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelphoria {

// The status for a command line the door does not take (EX_USAGE).
inline constexpr int usageErrorStatus = 64;

struct CommandLine {
  enum class Action { runDoor, showHelp, showVersion, refuse };
  Action action = Action::runDoor;
  // The drop file, or a directory holding one, to read instead of the
  // working directory's DORINFO1.DEF.
  std::optional<std::filesystem::path> dropFile;
  // --sysop-level N: a caller of this security level or more is the operator.
  std::optional<int> sysopLevel;
  std::string refusal;  // what was wrong, for Action::refuse
};

// `arguments` are the words after the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace zelphoria
