#include "door/command_line.h"

namespace zelphoria {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  if (arguments.empty()) return line;
  const std::string& first = arguments.front();
  if (arguments.size() > 1) {
    line.action = CommandLine::Action::refuse;
    line.refusal = "one drop file at most, not \"" + arguments[1] + "\" as well";
  } else if (first == "--help") {
    line.action = CommandLine::Action::showHelp;
  } else if (first == "--version") {
    line.action = CommandLine::Action::showVersion;
  } else if (first.empty() || first.front() == '-') {
    // A drop file whose name begins with "-" is named as ./-name.
    line.action = CommandLine::Action::refuse;
    line.refusal = first.empty() ? "an empty drop file name" : "no option " + first;
  } else {
    line.dropFile = first;
  }
  return line;
}

std::string UsageText() {
  return "Usage: zelphoria [DROPFILE]\n"
         "       zelphoria --help | --version\n"
         "\n"
         "Runs the classified-ad door for one caller. The drop file (DORINFO1.DEF\n"
         "format) is DROPFILE, else DORINFO1.DEF in the working directory, where\n"
         "the data files zelplng.dat, zelpc.dat and zelpa.dat are always kept.\n";
}

std::string VersionText() { return "zelphoria " ZELPHORIA_VERSION "\n"; }

}  // namespace zelphoria
