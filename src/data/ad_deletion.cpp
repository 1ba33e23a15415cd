#include "data/ad_deletion.h"

namespace zelphoria {

void DeleteAd(AdStore& store, int category, int slot) {
  AdCategory& ads = store.category(category);
  Ad& freed = ads.slot(slot);
  for (int f = 1; f <= adFieldCount; ++f) freed.field(f).clear();
  --ads.adCount;
  // The former last ad fills the gap, so every other ad keeps its number.
  Ad& last = ads.slot(ads.adCount + 1);
  for (int f = 1; f <= adFieldCount; ++f) {
    freed.field(f) = last.field(f);
    last.field(f).clear();
  }
}

}  // namespace zelphoria
