#include "lock_probe.h"

namespace zelphoria::testing {

bool LockIsHeld(const std::filesystem::path& store) {
  try {
    StoreLock probe(SystemFiles(), store, 0.0);
    return false;
  } catch (const StoreBusy&) {
    return true;
  }
}

}  // namespace zelphoria::testing
