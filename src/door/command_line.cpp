#include "door/command_line.h"

#include <cstddef>
#include <string_view>

namespace zelphoria {
namespace {

constexpr std::string_view sysopLevelOption = "--sysop-level";
// More than any board's levels, and short of what an int holds.
constexpr std::size_t maxLevelDigits = 9;

std::optional<int> LevelFrom(std::string_view text) {
  if (text.empty() || text.size() > maxLevelDigits) return std::nullopt;
  int level = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    level = level * 10 + (digit - '0');
  }
  return level;
}

CommandLine Refused(std::string refusal) {
  CommandLine line;
  line.action = CommandLine::Action::refuse;
  line.refusal = std::move(refusal);
  return line;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.size() == 1 && arguments.front() == "--help") {
    line.action = CommandLine::Action::showHelp;
    return line;
  }
  if (arguments.size() == 1 && arguments.front() == "--version") {
    line.action = CommandLine::Action::showVersion;
    return line;
  }
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& word = arguments[at];
    if (word == sysopLevelOption || word.rfind(std::string(sysopLevelOption) + "=", 0) == 0) {
      if (line.sysopLevel) return Refused("--sysop-level given twice");
      std::string value;
      if (word.size() > sysopLevelOption.size()) {
        value = word.substr(sysopLevelOption.size() + 1);
      } else if (at + 1 < arguments.size()) {
        value = arguments[++at];
      } else {
        return Refused("--sysop-level needs a security level");
      }
      line.sysopLevel = LevelFrom(value);
      if (!line.sysopLevel) {
        return Refused("--sysop-level takes a security level of 0 or more, not \"" + value + "\"");
      }
    } else if (word == "--help" || word == "--version") {
      return Refused(word + " takes no other argument");
    } else if (word.empty() || word.front() == '-') {
      // A drop file whose name begins with "-" is named as ./-name.
      return Refused(word.empty() ? "an empty drop file name" : "no option " + word);
    } else if (line.dropFile) {
      return Refused("one drop file at most, not \"" + word + "\" as well");
    } else {
      line.dropFile = word;
    }
  }
  return line;
}

std::string UsageText() {
  return "Usage: zelphoria [DROPFILE]\n"
         "       zelphoria DIRECTORY\n"
         "       zelphoria --sysop-level N [DROPFILE | DIRECTORY]\n"
         "       zelphoria --help | --version\n"
         "\n"
         "Runs the classified-ad door for one caller. The drop file is DROPFILE\n"
         "(DOOR32.SYS, DOOR.SYS or DORINFOx.DEF), or the first of DOOR32.SYS,\n"
         "DOOR.SYS, DORINFOn.DEF (n from SBBSNNUM) and DORINFO1.DEF in DIRECTORY,\n"
         "else DORINFO1.DEF in the working directory, where the data files\n"
         "zelplng.dat, zelpc.dat and zelpa.dat are always kept. With --sysop-level,\n"
         "a caller whose security level is N or more is the operator.\n";
}

std::string VersionText() { return "zelphoria " ZELPHORIA_VERSION "\n"; }

}  // namespace zelphoria
