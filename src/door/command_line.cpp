#include "door/command_line.h"

#include <cstddef>
#include <string_view>

namespace zelphoria {

// More than any board's levels, and short of what an int holds.
constexpr std::size_t maxLevelDigits = 9;

std::optional<int> SysopLevelValue(std::string_view name, std::string_view value,
                                   std::string& refusal) {
  const auto level = LevelFrom(value);
  if (!level) {
    refusal = std::string(name) + " takes a security level of 0 or more, not \"" +
              std::string(value) + "\"";
  }
  return level;
}

CallerTerminalName ReadCallerTerminalValue(std::string_view name, std::string_view value,
                                           bool keysOnly) {
  // A board's placeholder for the caller's character set, as it comes.
  CallerTerminalName parsed = ParseCallerTerminal(value);
  // The keys alone cannot be asked for: the terminal is asked as a whole.
  if (keysOnly && parsed.probe) {
    return {std::nullopt,
            std::string(name) + " takes cp437 or utf8 (utf-8), not " + std::string(value)};
  }
  if (!parsed.terminal) return {std::nullopt, std::string(name) + ": " + parsed.refusal};
  return parsed;
}

namespace {

constexpr std::string_view sysopLevelOption = "--sysop-level";

// Starts from a fresh CommandLine, so settings parsed before the fault do not travel with the
// refusal.
CommandLine Refused(std::string refusal) {
  CommandLine line;
  line.action = CommandLine::Action::refuse;
  line.refusal = std::move(refusal);
  return line;
}

constexpr int highestPort = 65535;

std::optional<int> PortFrom(std::string_view text) {
  const auto port = text.size() <= 5 ? LevelFrom(text) : std::nullopt;
  if (!port || *port < 1 || *port > highestPort) return std::nullopt;
  return port;
}

// An address as a board's listener has one, or localhost: a name would
// need a lookup that may hang for long before the board's wait is over.
bool IsAddressOrLocalhost(std::string_view host) {
  if (host == "localhost") return true;
  return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

// --connect's [HOST:]PORT, HOST an IPv4 address, an IPv6 one in brackets
// or localhost; `refusal` says what is wrong when there is none.
std::optional<ConnectRequest> ConnectTarget(std::string_view value, std::string& refusal) {
  ConnectRequest target;
  std::string_view port = value;
  if (value.substr(0, 1) == "[") {
    const std::size_t close = value.find("]:");
    if (close == std::string_view::npos || close == 1) {
      refusal = "--connect: an IPv6 address goes in brackets before the port, such as [::1]:2323";
      return std::nullopt;
    }
    target.host = std::string(value.substr(1, close - 1));
    port = value.substr(close + 2);
  } else if (const std::size_t colon = value.rfind(':'); colon != std::string_view::npos) {
    const std::string_view host = value.substr(0, colon);
    if (host.find(':') != std::string_view::npos) {
      refusal = "--connect: an IPv6 address goes in brackets before the port, such as [::1]:2323";
      return std::nullopt;
    }
    if (!IsAddressOrLocalhost(host)) {
      refusal = "--connect takes an address or localhost, not \"" + std::string(host) +
                "\" (names are not looked up)";
      return std::nullopt;
    }
    target.host = std::string(host);
    port = value.substr(colon + 1);
  }
  const auto number = PortFrom(port);
  if (!number) {
    refusal = "--connect needs a port from 1 to 65535, as [HOST:]PORT";
    return std::nullopt;
  }
  target.port = *number;
  return target;
}

// The options that say where and how the caller is connected; false when
// `word` is none of them. A bad value sets `refusal`.
bool TakeConnectionOption(const std::vector<std::string>& arguments, std::size_t& at,
                          CommandLine& line, std::string& refusal) {
  const std::string& word = arguments[at];
  const auto once = [&refusal](bool given, std::string_view option) {
    if (given) refusal = std::string(option) + " given twice";
    return !given;
  };
  if (word == "--stdio") {
    if (once(line.standardStreams, word)) line.standardStreams = true;
  } else if (word == "--telnet") {
    if (once(line.telnet, word)) line.telnet = true;
  } else if (IsOption(word, "--socket")) {
    if (!once(line.socketDescriptor.has_value(), "--socket")) return true;
    const auto value = OptionValue(arguments, at, "--socket");
    line.socketDescriptor = value ? LevelFrom(*value) : std::nullopt;
    if (!line.socketDescriptor) refusal = "--socket needs a descriptor number, such as 3";
  } else if (IsOption(word, "--line")) {
    if (!once(line.lineDevice.has_value(), "--line")) return true;
    const auto value = OptionValue(arguments, at, "--line");
    if (!value || value->empty()) {
      refusal = "--line needs a terminal device, such as /dev/ttyUSB0";
    } else {
      line.lineDevice = *value;
    }
  } else if (IsOption(word, "--connect")) {
    if (!once(line.connectTo.has_value(), "--connect")) return true;
    const auto value = OptionValue(arguments, at, "--connect");
    if (!value) {
      refusal = "--connect needs a port from 1 to 65535, as [HOST:]PORT";
    } else {
      line.connectTo = ConnectTarget(*value, refusal);
    }
  } else if (IsOption(word, "--caller-terminal") || IsOption(word, "--caller-keys")) {
    const std::string option = word.substr(0, word.find('='));
    const bool keys = option == "--caller-keys";
    auto& setting = keys ? line.callerKeys : line.callerTerminal;
    if (!once(setting.has_value(), option)) return true;
    const auto value = OptionValue(arguments, at, option);
    if (!value) {
      refusal = keys ? "--caller-keys takes cp437 or utf8 (utf-8)"
                     : "--caller-terminal takes auto, cp437, utf8 (utf-8) or ascii (us-ascii)";
      return true;
    }
    const CallerTerminalName named = ReadCallerTerminalValue(option, *value, keys);
    setting = named.terminal;
    if (!keys) line.askCallerTerminal = named.probe;
    refusal = named.refusal;
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Takes decimal digits alone: a sign, a blank or an empty text gives nullopt. Socket descriptors
// and ad numbers are read here too. For "203" the level goes 0, 2, 20, 203.
std::optional<int> LevelFrom(std::string_view text) {
  // The length is tested before the sum is built, so the largest result is 999999999 and the
  // multiplication below cannot overflow. Leading zeros count towards the nine digits.
  if (text.empty() || text.size() > maxLevelDigits) return std::nullopt;
  int level = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    level = level * 10 + (digit - '0');
  }
  return level;
}

// `word` is `option` alone or `option=VALUE`.
bool IsOption(std::string_view word, std::string_view option) {
  // The "=" must stand right after the option's name: "--socket=3" matches "--socket", "--sockets"
  // does not. The size test comes first and keeps the index into `word` in range.
  return word == option || (word.size() > option.size() &&
                            word.substr(0, option.size()) == option && word[option.size()] == '=');
}

// The value of the option at `at`, after its "=" or as the next word;
// nullopt when there is none.
std::optional<std::string> OptionValue(const std::vector<std::string>& arguments, std::size_t& at,
                                       std::string_view option) {
  // IsOption must have matched this word already, so a longer word is known to have "=" after the
  // name, and that one character is skipped. "--socket=3" gives "3"; "--socket=" gives an empty
  // text, not nullopt, so callers that need a text test for both.
  const std::string& word = arguments[at];
  if (word.size() > option.size()) return word.substr(option.size() + 1);
  // Moves the caller's index onto the value, so that the loop's own step goes past it. The next
  // word is taken as it stands, even when it begins with "-".
  if (at + 1 < arguments.size()) return arguments[++at];
  return std::nullopt;
}

bool NamesConnection(const CommandLine& line) {
  return line.standardStreams || line.socketDescriptor || line.telnet || line.lineDevice ||
         line.connectTo || line.callerTerminal || line.callerKeys;
}

std::string DoorLineMismatch(const CommandLine& line) {
  const int connections = (line.standardStreams ? 1 : 0) + (line.socketDescriptor ? 1 : 0) +
                          (line.lineDevice ? 1 : 0) + (line.connectTo ? 1 : 0);
  if (connections > 1) return "one of --stdio, --socket, --line and --connect at most";
  return "";
}

std::string TakeDoorWord(const std::vector<std::string>& arguments, std::size_t& at,
                         CommandLine& line) {
  const std::string& word = arguments[at];
  std::string refusal;
  if (TakeConnectionOption(arguments, at, line, refusal)) return refusal;
  if (IsOption(word, sysopLevelOption)) {
    if (line.sysopLevel) return "--sysop-level given twice";
    const auto value = OptionValue(arguments, at, sysopLevelOption);
    if (!value) return "--sysop-level needs a security level";
    line.sysopLevel = SysopLevelValue(sysopLevelOption, *value, refusal);
    if (!line.sysopLevel) return refusal;
  } else if (IsOption(word, "--log")) {
    if (line.logFile) return "--log given twice";
    const auto value = OptionValue(arguments, at, "--log");
    if (!value || value->empty()) return "--log needs a path";
    line.logFile = *value;
  } else if (word == "--help" || word == "--version") {
    return word + " takes no other argument";
  } else if (word.empty() || word.front() == '-') {
    // A drop file whose name begins with "-" is named as ./-name.
    return word.empty() ? "an empty drop file name" : "no option " + word;
  } else if (line.dropFile) {
    return "one drop file at most, not \"" + word + "\" as well";
  } else {
    line.dropFile = word;
  }
  return "";
}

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
    if (const std::string refusal = TakeDoorWord(arguments, at, line); !refusal.empty()) {
      return Refused(refusal);
    }
  }
  if (const std::string mismatch = DoorLineMismatch(line); !mismatch.empty()) {
    return Refused(mismatch);
  }
  return line;
}

std::string UsageText(std::string_view sysopSynopsis, std::string_view sysopOptions) {
  // One screen of 24 lines.
  return "Usage: zelphoria [OPTION]... [DROPFILE | DIRECTORY]\n" + std::string(sysopSynopsis) +
         "       zelphoria --help | --version\n"
         "Runs the classified-ad door for one caller, with the drop file DROPFILE\n"
         "(DOOR32.SYS, DOOR.SYS, DORINFOx.DEF), the first of them in DIRECTORY, or\n"
         "DORINFO1.DEF; data files and zelphoria.conf are the working directory's.\n"
         "  --stdio             the caller is on standard input and output\n"
         "  --socket FD         the caller is on socket FD (DOOR32.SYS comm type 2)\n"
         "  --telnet            the door speaks telnet on the caller's connection\n"
         "  --line DEVICE       the caller's terminal device (as ZELPHORIA_COM1)\n"
         "  --connect [HOST:]PORT  connects to a board that listens (127.0.0.1)\n"
         "  --caller-terminal auto|cp437|utf8|ascii  auto asks the terminal;\n"
         "                      utf8 (utf-8): UTF-8 both ways; ascii: plain text\n"
         "  --caller-keys cp437|utf8  the keys alone; what is sent stays cp437\n"
         "  --sysop-level N     a caller of level N or more is the operator\n"
         "  --log FILE          appends a line for each event to FILE (ZELPHORIA_LOG)\n" +
         std::string(sysopOptions);
}

std::string VersionNumber() { return ZELPHORIA_VERSION; }

std::string VersionText() { return std::string("zelphoria ").append(VersionNumber()).append("\n"); }

}  // namespace zelphoria
