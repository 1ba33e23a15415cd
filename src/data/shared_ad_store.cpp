#include "data/shared_ad_store.h"

#include <optional>
#include <utility>

#include "data/ad_deletion.h"
#include "data/ad_store_file.h"
#include "data/expiry_purge.h"

namespace zelphoria {
namespace {

// The slot that holds `shown` now: the one it was shown in, when it is
// still there, else the first that holds the same five fields.
std::optional<int> SlotHolding(const AdCategory& ads, int shownSlot, const Ad& shown) {
  if (shownSlot <= ads.adCount && ads.slot(shownSlot) == shown) return shownSlot;
  for (int s = 1; s <= ads.adCount; ++s) {
    if (ads.slot(s) == shown) return s;
  }
  return std::nullopt;
}

ChangeOutcome OutcomeOf(const StoreChange& change) {
  if (change.busy) return ChangeOutcome::busy;
  return change.applied ? ChangeOutcome::made : ChangeOutcome::refused;
}

}  // namespace

void SharedAdStore::Refresh() {
  if (files_.Stamp(adStoreFileName) == copy_.stamp) return;
  const FileContents contents = files_.ReadStampedFile(adStoreFileName);
  auto store = Transaction().ReadStore(contents, false);
  // A damaged or cut file is not the copy's version: the next change finds
  // it changed, and keeps it in a backup or puts back what it lost.
  if (!store) return;
  // An ad that expired never comes back because the file was read again.
  PurgeExpiredAds(categories_, *store, calendar_);
  copy_.ads = std::move(*store);
  copy_.stamp = contents.stamp;
  copy_.stampIsOwnSave = false;
}

StoreChange SharedAdStore::Change(const AdStoreChange& change, const LockWait& wait) {
  return Transaction().Run(change, wait);
}

ChangeOutcome SharedAdStore::StoreNewAd(int category, const Ad& ad, const LockWait& wait) {
  const auto storeAd = [&](AdStore& store, int) {
    AdCategory& ads = store.category(category);
    if (ads.adCount >= maxAdsPerCategory) return false;
    ads.slot(++ads.adCount) = ad;
    return true;
  };
  return OutcomeOf(Change(storeAd, wait));
}

ChangeOutcome SharedAdStore::RemoveShownAd(int category, int slot, const Ad& shown,
                                           const LockWait& wait) {
  const auto removeAd = [&](AdStore& store, int) {
    const auto found = SlotHolding(store.category(category), slot, shown);
    if (!found) return false;
    DeleteAd(store, category, *found);
    return true;
  };
  return OutcomeOf(Change(removeAd, wait));
}

}  // namespace zelphoria
