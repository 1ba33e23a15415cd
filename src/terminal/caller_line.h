#pragma once
// The caller's connection as the machine's implementations build it: a
// byte stream each way. The door never sees one; it reaches the caller
// through the Machine.

#include <optional>
#include <string>
#include <string_view>

#include "terminal/host.h"

namespace zelphoria {

// The caller's line. Closing it (the destructor) leaves DTR raised where
// the request asked for that.
class CallerLine {
 public:
  virtual ~CallerLine() = default;
  // As Machine::WriteToCaller.
  virtual void Write(std::string_view bytes) = 0;
  // Never waits: the next received byte, if one is waiting. Throws DoorError
  // when the line has hung up.
  virtual std::optional<unsigned char> ReadByte() = 0;
  // The line as error reports name it, such as "COM1 (/dev/ttyS0)"; may be "".
  virtual std::string name() const { return {}; }
  // What the connection told of the terminal (telnet's); none elsewhere.
  virtual CallerTerminalHints hints() const { return {}; }
};

}  // namespace zelphoria
