#pragma once
// The read of a caller's line: a buffer at a time from the descriptor, a
// byte at a time to the door, so a paste of a thousand keys is one read()
// and not a thousand. The serial port and the plain connections read alike;
// only which errors mean a hang-up differs.

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/room_to_write.h"

namespace zelphoria {

class BufferedLineReader {
 public:
  explicit BufferedLineReader(HangUpRule hungUp) : hungUp_(hungUp) {}

  // The next byte the caller sent, from the buffer or else from a read of
  // the non-blocking `fd`; nullopt while none is waiting. The end of the
  // stream, or an error the rule calls one, throws LineHungUp naming the
  // line `name`; any other error DoorError.
  std::optional<unsigned char> ReadByte(int fd, const std::string& name);

 private:
  HangUpRule hungUp_;
  std::array<unsigned char, 1024> received_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace zelphoria
