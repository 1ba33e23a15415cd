#include "data/store_transaction.h"

#include <optional>
#include <utility>

#include "data/ad_deletion.h"
#include "data/ad_store_file.h"
#include "data/expiry_purge.h"
#include "data/node_directory.h"

namespace zelphoria {
namespace {

// The store as its file holds it now, purged; nullopt when the file is
// missing or damaged.
std::optional<AdStore> ReadStore(const DoorContext& context, const FileContents& contents) {
  if (!contents.bytes) return std::nullopt;
  AdStore store;
  if (!ParseAdStore(*contents.bytes, context.categories, store)) return std::nullopt;
  // An ad that expired never comes back because the file was read again.
  PurgeExpiredAds(context.categories, store, context.clock);
  return store;
}

// The store a change applies to. A damaged file keeps its bytes in a
// backup, and the door's own copy stands in for it.
AdStore StoreToChange(const DoorContext& context, const FileContents& contents) {
  if (auto store = ReadStore(context, contents)) return std::move(*store);
  if (contents.stamp.exists) {
    KeepDamagedStore(context.files, contents, context.categories,
                     "the change is made on the ads this door last read");
  }
  AdStore own = context.ads;
  PurgeExpiredAds(context.categories, own, context.clock);
  return own;
}

// A save writes only the table's categories: what the file holds past them
// is kept in a backup before the first save that drops it. Later saves find
// nothing more to keep.
void KeepWhatTheSaveDrops(const DoorContext& context, const FileContents& contents) {
  if (contents.bytes && HoldsMoreThanItsCategories(*contents.bytes, context.categories)) {
    context.files.KeepBackup(adStoreFileName);
  }
}

// The slot that holds `shown` now: the one it was shown in, when it is
// still there, else the first that holds the same five fields.
std::optional<int> SlotOf(const AdCategory& ads, int shownSlot, const Ad& shown) {
  if (shownSlot <= ads.adCount && ads.slot(shownSlot) == shown) return shownSlot;
  for (int s = 1; s <= ads.adCount; ++s) {
    if (ads.slot(s) == shown) return s;
  }
  return std::nullopt;
}

}  // namespace

void RefreshAdStore(DoorContext& context) {
  if (context.files.Stamp(adStoreFileName) == context.adsStamp) return;
  const FileContents contents = context.files.ReadStampedFile(adStoreFileName);
  if (auto store = ReadStore(context, contents)) context.ads = std::move(*store);
  context.adsStamp = contents.stamp;
}

StoreChange ChangeAdStore(DoorContext& context, const AdStoreChange& change,
                          double lockTimeoutSeconds) {
  const NodeDirectory& files = context.files;
  const StoreLock lock(files.RealPath(adStoreFileName), lockTimeoutSeconds);
  const FileContents contents = files.ReadStampedFile(adStoreFileName);
  AdStore store = StoreToChange(context, contents);
  const StoreChange result{change(store), lock.waitedSeconds()};
  if (result.applied) KeepWhatTheSaveDrops(context, contents);
  context.adsStamp =
      result.applied ? SaveAdStore(files, context.categories, store) : contents.stamp;
  context.ads = std::move(store);
  return result;
}

bool StoreNewAd(DoorContext& context, int category, const Ad& ad) {
  const auto storeAd = [&](AdStore& store) {
    AdCategory& ads = store.category(category);
    if (ads.adCount >= maxAdsPerCategory) return false;
    ads.slot(++ads.adCount) = ad;
    return true;
  };
  return ChangeAdStore(context, storeAd).applied;
}

bool RemoveShownAd(DoorContext& context, int category, int slot, const Ad& shown) {
  const auto removeAd = [&](AdStore& store) {
    const auto found = SlotOf(store.category(category), slot, shown);
    if (!found) return false;
    DeleteAd(store, category, *found);
    return true;
  };
  return ChangeAdStore(context, removeAd).applied;
}

}  // namespace zelphoria
