#pragma once
// What terminfo tells of the operator's terminal type: the erase sequences
// the painter may use, whether erasing fills with the current background,
// and the row and column moves. Only sequences in the very form the
// painter writes count, so an entry that spells them otherwise is painted
// as an unknown terminal.

#include <optional>
#include <string>

#include "terminal/console_painter.h"

namespace zelphoria {

// The capabilities of `terminalType` at `depth`; nullopt when the type is
// empty or terminfo does not know it. The size is left unknown.
std::optional<TerminalCapabilities> TerminfoCapabilities(const std::string& terminalType,
                                                         ColorDepth depth);

// What the painter may use on the operator's terminal: what terminfo tells
// of its type, or nothing beyond plain cursor moves and colours for a type
// that is not set or not known.
TerminalCapabilities OperatorTerminal(const std::string& terminalType, ColorDepth depth);

}  // namespace zelphoria
