#include "kit/sysop_command_line.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

#include "base/characters.h"
#include "door/command_line.h"

namespace zelphoria {
namespace {

using Command = SysopCommandLine::Command;

struct SysopCommandWord {
  std::string_view option;
  Command command;
};

constexpr SysopCommandWord sysopCommandWords[] = {
    {"--list", Command::listAds},
    {"--purge", Command::purgeAds},
    {"--check", Command::checkFiles},
};

// The walk over the words: the sysop's command as far as it is read, the
// door's words among them, and whether any word was the sysop's.
struct SysopWords {
  SysopCommandLine line;
  std::optional<Command> command;
  CommandLine door;
  bool seen = false;
};

// --board NAME (or list) and --board-file NAME.
void TakeBoard(const std::vector<std::string>& arguments, std::size_t& at, SysopWords& words,
               std::string& refusal) {
  const std::string option = arguments[at].substr(0, arguments[at].find('='));
  const bool file = option == "--board-file";
  const auto value = OptionValue(arguments, at, option);
  const auto board = !value ? std::nullopt : file ? BoardFileNamed(*value) : BoardNamed(*value);
  const bool list = !file && value && AsciiLower(*value) == "list";
  if (words.command) {
    refusal = "one sysop's command at most";
  } else if (!board && !list) {
    refusal = file ? "--board-file takes synchronet or enigma"
                   : "--board takes synchronet, mystic, enigma, wwiv, maximus, magicka, "
                     "talisman, vision3 or list";
  }
  words.command = file   ? Command::showBoardFile
                  : list ? Command::listBoards
                         : Command::showBoardEntry;
  words.line.board = board.value_or(Board::synchronet);
}

// Takes the sysop's word at `at`; false when it is none of them. A bad
// value sets `refusal`; `done` when the rest of the words are not options.
bool TakeSysopWord(const std::vector<std::string>& arguments, std::size_t& at, SysopWords& words,
                   std::string& refusal, bool& done) {
  const std::string& word = arguments[at];
  SysopCommandLine& line = words.line;
  const auto setCommand = [&words, &refusal](Command command) {
    if (words.command) refusal = "one sysop's command at most";
    words.command = command;
    return refusal.empty();
  };
  const auto commandWord =
      std::find_if(std::begin(sysopCommandWords), std::end(sysopCommandWords),
                   [&word](const SysopCommandWord& command) { return word == command.option; });
  if (commandWord != std::end(sysopCommandWords)) {
    setCommand(commandWord->command);
  } else if (IsOption(word, "--remove")) {
    if (!setCommand(Command::removeAd)) return true;
    const auto value = OptionValue(arguments, at, "--remove");
    const auto number = value ? LevelFrom(*value) : std::nullopt;
    if (!number) refusal = "--remove needs the number of an ad, such as 203";
    line.adNumber = number.value_or(0);
  } else if (word == "--with-lock") {
    if (!setCommand(Command::holdLock)) return true;
    // Everything after it is the command, options included.
    line.lockedCommand.assign(arguments.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                              arguments.end());
    if (line.lockedCommand.empty() || line.lockedCommand.front().empty()) {
      refusal = "--with-lock needs a command to run";
    }
    done = true;
  } else if (IsOption(word, "--board") || IsOption(word, "--board-file")) {
    TakeBoard(arguments, at, words, refusal);
  } else if (word == "--json") {
    line.json = true;
  } else if (IsOption(word, "--dir")) {
    if (line.dataDirectory) {
      refusal = "--dir given twice";
      return true;
    }
    const auto value = OptionValue(arguments, at, "--dir");
    if (!value || value->empty()) refusal = "--dir needs a path";
    if (value && !value->empty()) line.dataDirectory = *value;
  } else {
    return false;
  }
  return true;
}

// What the sysop's command may not be given with; "" when the line is whole.
std::string SysopCommandMismatch(const SysopWords& words) {
  const bool command = words.command.has_value();
  if (command && NamesConnection(words.door)) {
    return "the caller's connection goes with no sysop's command";
  }
  if (const std::string mismatch = DoorLineMismatch(words.door); !mismatch.empty()) {
    return mismatch;
  }
  if (command && words.door.dropFile) return "a drop file goes with no sysop's command";
  if (command && words.door.sysopLevel) return "--sysop-level goes with no sysop's command";
  if (!command && words.line.dataDirectory) {
    return "--dir goes with --list, --remove, --purge, --check, --with-lock, --board or "
           "--board-file";
  }
  if (words.line.json && words.command != Command::listAds) return "--json goes with --list";
  return "";
}

SysopCommandLine Refused(std::string refusal) {
  SysopCommandLine line;
  line.command = Command::refuse;
  line.refusal = std::move(refusal);
  return line;
}

}  // namespace

std::optional<SysopCommandLine> ParseSysopCommandLine(const std::vector<std::string>& arguments) {
  SysopWords words;
  bool done = false;
  for (std::size_t at = 0; at < arguments.size() && !done; ++at) {
    std::string refusal;
    if (TakeSysopWord(arguments, at, words, refusal, done)) {
      words.seen = true;
    } else {
      refusal = TakeDoorWord(arguments, at, words.door);
    }
    if (refusal.empty()) continue;
    // Before a word of the sysop's, what is wrong is the door's to say.
    if (!words.seen) return std::nullopt;
    return Refused(refusal);
  }
  if (!words.seen) return std::nullopt;
  if (const std::string mismatch = SysopCommandMismatch(words); !mismatch.empty()) {
    return Refused(mismatch);
  }
  words.line.command = *words.command;
  words.line.logFile = words.door.logFile;
  return words.line;
}

std::string UsageText() {
  return UsageText(
      "       zelphoria [--dir DIR] [--log FILE] --remove NUMBER | --purge\n"
      "       zelphoria [--dir DIR] --list [--json] | --check\n"
      "       zelphoria [--dir DIR] --with-lock COMMAND [ARG]...\n"
      "       zelphoria [--dir DIR] --board NAME | --board-file NAME\n",
      "The sysop's commands work on the data files of DIR (else the working\n"
      "directory) while doors run:\n"
      "  --list              the ads of each category (--json: as JSON)\n"
      "  --remove NUMBER     removes the ad of that number, as the board shows it\n"
      "  --purge             removes the expired ads now\n"
      "  --check             tells whether the three data files are sound\n"
      "  --with-lock ...     runs COMMAND while holding the ad store's lock\n"
      "  --board NAME        the door's entry for the board (list: their names)\n"
      "  --board-file NAME   an archive's entry file: synchronet's, enigma's\n");
}

}  // namespace zelphoria
