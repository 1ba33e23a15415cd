#include "platform/terminfo.h"

#include <cstring>

// term.h defines short macros (lines, columns, ...) of its own: it comes
// last, and nothing below uses those names.
#include <curses.h>
#include <term.h>

namespace zelphoria {

namespace {

// A string capability, or nullptr when the entry has none.
const char* StringCapability(const char* name) {
  char* value = tigetstr(name);
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

bool Spelled(const char* name, const char* form) {
  const char* value = StringCapability(name);
  return value != nullptr && std::strcmp(value, form) == 0;
}

}  // namespace

std::optional<TerminalCapabilities> TerminfoCapabilities(const std::string& terminalType,
                                                         ColorDepth depth) {
  if (terminalType.empty()) return std::nullopt;
  TERMINAL* const previous = cur_term;
  int error = 0;
  // No output descriptor: the size is not terminfo's to tell.
  if (setupterm(terminalType.c_str(), -1, &error) != OK) {
    set_curterm(previous);
    return std::nullopt;
  }
  TerminalCapabilities capabilities;
  capabilities.depth = depth;
  capabilities.backgroundColorErase = tigetflag("bce") > 0;
  capabilities.eraseInLine = Spelled("el", "\x1b[K");
  capabilities.eraseInDisplay = Spelled("ed", "\x1b[J");
  capabilities.eraseCharacters = Spelled("ech", "\x1b[%p1%dX");
  capabilities.columnAddress = Spelled("hpa", "\x1b[%i%p1%dG");
  capabilities.rowAddress = Spelled("vpa", "\x1b[%i%p1%dd");
  capabilities.scrollRegion =
      Spelled("csr", "\x1b[%i%p1%d;%p2%dr") && Spelled("indn", "\x1b[%p1%dS");
  del_curterm(set_curterm(previous));
  return capabilities;
}

TerminalCapabilities OperatorTerminal(const std::string& terminalType, ColorDepth depth) {
  return TerminfoCapabilities(terminalType, depth).value_or(TerminalCapabilities{.depth = depth});
}

}  // namespace zelphoria
