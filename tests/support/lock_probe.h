#pragma once
// Whether another program holds a store's lock, as a door would find it.

#include <filesystem>

#include "data/store_lock.h"

namespace zelphoria::testing {

inline bool LockIsHeld(const std::filesystem::path& store) {
  try {
    StoreLock probe(store, 0.0);
    return false;
  } catch (const StoreBusy&) {
    return true;
  }
}

}  // namespace zelphoria::testing
