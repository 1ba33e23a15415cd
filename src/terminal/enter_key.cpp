#include "terminal/enter_key.h"

namespace zelphoria {

bool EnterPairs::IsKey(unsigned char byte) {
  const bool endsEnter = afterCr_ && (byte == '\0' || byte == '\n');
  afterCr_ = byte == '\r';
  return !endsEnter;
}

std::optional<unsigned char> EnterKeyCallerLine::ReadByte() {
  while (const std::optional<unsigned char> byte = line_->ReadByte()) {
    if (enter_.IsKey(*byte)) return byte;
  }
  return std::nullopt;
}

}  // namespace zelphoria
