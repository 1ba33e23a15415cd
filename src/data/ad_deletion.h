#pragma once

#include "base/ad_store.h"

namespace zelphoria {

// Takes the ad in `slot` out of `category`; the category's last ad moves
// into the freed slot. Memory only.
void DeleteAd(AdStore& store, int category, int slot);

}  // namespace zelphoria
