#pragma once
// Whether another program holds a store's lock, as a door would find it.

#include <filesystem>

#include "data/store_lock.h"

namespace zelphoria::testing {

bool LockIsHeld(const std::filesystem::path& store);

}  // namespace zelphoria::testing
