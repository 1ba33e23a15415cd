#pragma once
// The sysop's commands on the command line: --list [--json], --remove
// NUMBER, --purge, --check, --with-lock COMMAND..., --board NAME and
// --board-file NAME, each with --dir DIR.
// Words that name none of them are the door's.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/board_entries.h"

namespace zelphoria {

struct SysopCommandLine {
  enum class Command {
    listAds,
    removeAd,
    purgeAds,
    checkFiles,
    holdLock,
    showBoardEntry,  // --board NAME
    listBoards,      // --board list
    showBoardFile,   // --board-file NAME
    refuse,
  };
  Command command = Command::refuse;
  std::string refusal;  // what was wrong, for Command::refuse
  // --dir DIR: the data files' directory, else the working directory.
  std::optional<std::filesystem::path> dataDirectory;
  bool json = false;  // --list --json
  int adNumber = 0;   // --remove NUMBER
  // --with-lock COMMAND [ARG]...: what runs while the store's lock is held.
  std::vector<std::string> lockedCommand;
  Board board = Board::synchronet;  // --board NAME, --board-file NAME
  // --log FILE: where what the command changed is appended.
  std::optional<std::filesystem::path> logFile;
};

// The sysop's command of `arguments` (the words after the program's name),
// or nullopt when they name none and are the door's to parse.
std::optional<SysopCommandLine> ParseSysopCommandLine(const std::vector<std::string>& arguments);

// The whole --help: the door's usage with the sysop's commands in it.
std::string UsageText();

}  // namespace zelphoria
