#include "base/door_error.h"

#include <cstring>

namespace zelphoria {

DoorError SystemError(const std::string& operation, const std::string& object, int err) {
  return DoorError(operation + " " + object + ": " + std::strerror(err));
}

}  // namespace zelphoria
