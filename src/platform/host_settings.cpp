#include "platform/host_settings.h"

#include <cstdlib>

namespace zelphoria {
namespace {

// A node number of 1 to 9999; 0 for anything else.
int NodeNumber(const std::string& text) {
  constexpr std::size_t maxDigits = 4;
  // Checked before the digits are added up, so the number cannot pass 9999. "0012" gives 12, while
  // "12a" and "12345" give 0.
  if (text.empty() || text.size() > maxDigits) return 0;
  int number = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return 0;
    number = number * 10 + (digit - '0');
  }
  return number;
}

}  // namespace

HostSettings ReadHostSettings(const EnvironmentLookup& environment) {
  const auto value = [&environment](const std::string& name) {
    return environment(name).value_or(std::string());
  };
  HostSettings settings;
  if (const std::string com1 = value("ZELPHORIA_COM1"); !com1.empty()) settings.com1Device = com1;
  if (const std::string com2 = value("ZELPHORIA_COM2"); !com2.empty()) settings.com2Device = com2;
  const std::string colors = value("COLORTERM");
  if (colors == "truecolor" || colors == "24bit") settings.colorDepth = ColorDepth::trueColor;
  if (const std::string terminal = value("ZELPHORIA_CALLER_TERMINAL"); !terminal.empty()) {
    const CallerTerminalName name = ParseCallerTerminal(terminal);
    if (name.terminal) {
      settings.callerTerminal = *name.terminal;
      settings.askCallerTerminal = name.probe;
      settings.callerTerminalNamed = true;
    } else {
      settings.warnings.push_back("ZELPHORIA_CALLER_TERMINAL: " + name.refusal + "; it is ignored");
    }
  }
  settings.terminalType = value("TERM");
  settings.nodeNumber = NodeNumber(value("SBBSNNUM"));
  settings.logFile = value("ZELPHORIA_LOG");
  return settings;
}

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Null has to be caught here, because a string cannot be made from it.
  if (value == nullptr) return std::nullopt;
  return value;
}

}  // namespace zelphoria
