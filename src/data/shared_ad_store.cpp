#include "data/shared_ad_store.h"

#include <optional>
#include <string>
#include <utility>

#include "data/ad_deletion.h"
#include "data/ad_store_file.h"
#include "data/damaged_file.h"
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

// Whether this door's copy holds ads in categories past a store's last
// record: the store lost them.
bool SharedAdStore::HoldsAdsPast(int records) const {
  for (int c = records + 1; c <= categories_.categoryCount; ++c) {
    if (copy_.ads.category(c).adCount > 0) return true;
  }
  return false;
}

// A store that another program left without the records of the last
// categories (a door with fewer categories saved it, or it was cut short)
// lacks them only: this door puts back the ads it holds there, and keeps
// every ad the file holds. A sysop's store with fewer records is saved
// whole by --with-lock, so it never comes here.
void SharedAdStore::PutBackMissingCategories(int records, AdStore& store) const {
  for (int c = records + 1; c <= categories_.categoryCount; ++c) {
    if (copy_.ads.category(c).adCount > 0) store.category(c) = copy_.ads.category(c);
  }
  const std::string missing = records + 1 == categories_.categoryCount
                                  ? "category " + std::to_string(records + 1)
                                  : "categories " + std::to_string(records + 1) + " to " +
                                        std::to_string(categories_.categoryCount);
  files_.Notify(files_.ShownPath(adStoreFileName) + " lacks the records of " + missing +
                ", in which this door holds ads: the change puts back those it last read");
}

// The store as its file holds it now, purged; nullopt when the file is
// missing or damaged. One that lost categories in which this door holds
// ads is read only for a change, which puts them back (`forChange`): a
// screen goes on with the copy, as the file may be a sysop's edit that
// --with-lock is yet to save whole.
std::optional<AdStore> SharedAdStore::ReadStore(const FileContents& contents,
                                                bool forChange) const {
  if (!contents.bytes) return std::nullopt;
  AdStore store;
  int records = 0;
  if (!ParseAdStore(*contents.bytes, categories_, store, records)) return std::nullopt;
  if (HoldsAdsPast(records)) {
    if (!forChange) return std::nullopt;
    PutBackMissingCategories(records, store);
  }
  // An ad that expired never comes back because the file was read again.
  PurgeExpiredAds(categories_, store, calendar_);
  return store;
}

// The store a change applies to. A file that is the version of the copy is
// the copy, as it stands. Another version is read; a damaged one keeps its
// bytes in a backup, and the door's own copy stands in for it.
AdStore SharedAdStore::StoreToChange(const FileContents& contents) const {
  if (contents.stamp.exists && contents.stamp == copy_.stamp) return copy_.ads;
  if (auto store = ReadStore(contents, true)) return std::move(*store);
  if (contents.stamp.exists) {
    KeepDamagedStore(files_, contents, categories_,
                     "the change is made on the ads this door last read");
  }
  AdStore own = copy_.ads;
  PurgeExpiredAds(categories_, own, calendar_);
  return own;
}

// The file as it is under the lock. The door's own last save is not read
// again: nothing but a door under the lock replaces it, and it holds only
// the table's categories.
FileContents SharedAdStore::CurrentStore() const {
  const FileStamp stamp = files_.Stamp(adStoreFileName);
  if (copy_.stampIsOwnSave && stamp.exists && stamp == copy_.stamp) return {{}, stamp, 0};
  return files_.ReadStampedFile(adStoreFileName);
}

// One attempt at the transaction; throws StoreLockLost when the lock no
// longer guards the store by the time of the save.
StoreChange SharedAdStore::TryChange(const AdStoreChange& change, const LockWait& wait) {
  const StoreLock lock(files_.RealPath(adStoreFileName), wait.seconds, wait.whileWaiting,
                       files_.fileSystem());
  const FileContents contents = CurrentStore();
  AdStore store = StoreToChange(contents);
  const StoreChange result{change(store), false, {}, lock.waitedSeconds()};
  if (result.applied) {
    // What the file holds past the table's categories is kept before the
    // first save that drops it; later saves find nothing more to keep.
    if (contents.bytes) KeepWhatTheSaveDrops(files_, *contents.bytes, categories_);
    copy_.stamp = SaveAdStore(files_, categories_, store, [&lock] { lock.ThrowIfLost(); });
  } else {
    copy_.stamp = contents.stamp;
  }
  copy_.stampIsOwnSave = result.applied;
  copy_.ads = std::move(store);
  return result;
}

void SharedAdStore::Refresh() {
  if (files_.Stamp(adStoreFileName) == copy_.stamp) return;
  const FileContents contents = files_.ReadStampedFile(adStoreFileName);
  auto store = ReadStore(contents, false);
  // A damaged or cut file is not the copy's version: the next change finds
  // it changed, and keeps it in a backup or puts back what it lost.
  if (!store) return;
  copy_.ads = std::move(*store);
  copy_.stamp = contents.stamp;
  copy_.stampIsOwnSave = false;
}

StoreChange SharedAdStore::Change(const AdStoreChange& change, const LockWait& wait) {
  for (;;) {
    try {
      return TryChange(change, wait);
    } catch (const StoreLockLost&) {
      // Nothing was saved: the change starts over under the lock that the
      // name leads to now.
    } catch (const StoreBusy& busy) {
      if (wait.noteBusy) wait.noteBusy(busy.what());
      return {false, true, busy.what(), wait.seconds};
    }
  }
}

ChangeOutcome SharedAdStore::StoreNewAd(int category, const Ad& ad, const LockWait& wait) {
  const auto storeAd = [&](AdStore& store) {
    AdCategory& ads = store.category(category);
    if (ads.adCount >= maxAdsPerCategory) return false;
    ads.slot(++ads.adCount) = ad;
    return true;
  };
  return OutcomeOf(Change(storeAd, wait));
}

ChangeOutcome SharedAdStore::RemoveShownAd(int category, int slot, const Ad& shown,
                                           const LockWait& wait) {
  const auto removeAd = [&](AdStore& store) {
    const auto found = SlotHolding(store.category(category), slot, shown);
    if (!found) return false;
    DeleteAd(store, category, *found);
    return true;
  };
  return OutcomeOf(Change(removeAd, wait));
}

}  // namespace zelphoria
