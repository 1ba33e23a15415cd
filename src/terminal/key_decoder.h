#pragma once
// The multi-byte sequences of the operator's terminal as the PC's keys.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/keys.h"

namespace zelphoria {

// One key decoded from the front of the bytes the terminal sent.
struct DecodedKey {
  Key key;                   // one byte, or byte 0 and a scan code; "" for none
  std::size_t consumed = 0;  // 0: the bytes end inside a sequence
};

// Decodes the first key of `pending`. Cursor and function keys become byte 0
// and the PC's scan code, 127 becomes backspace (8), the UTF-8 of a
// code-page-437 letter becomes its byte; sequences without a PC key are
// consumed and give no key. `final` says no more bytes are coming: an escape
// byte that does not start a complete sequence is then a lone Escape (27).
DecodedKey DecodeKey(std::string_view pending, bool final);

}  // namespace zelphoria
