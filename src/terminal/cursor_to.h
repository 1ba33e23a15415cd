#pragma once
// The one absolute cursor move of the door's terminals: the screens send it
// to the caller, the painter uses it on the operator's terminal.

#include <string>

namespace zelphoria {

// "ESC[row;columnH": the cursor to `row`, `column`, counted from 1 at the top left.
inline std::string CursorTo(int row, int column) {
  std::string sequence = "\x1b[";
  sequence += std::to_string(row);
  sequence += ';';
  sequence += std::to_string(column);
  sequence += 'H';
  return sequence;
}

}  // namespace zelphoria
