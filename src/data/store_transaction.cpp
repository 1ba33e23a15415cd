#include "data/store_transaction.h"

#include <optional>
#include <string>
#include <utility>

#include "data/ad_store_file.h"
#include "data/expiry_purge.h"

namespace zelphoria {

// Whether the door's copy holds ads in categories past a store's last
// record: the store lost them.
bool StoreTransaction::HoldsAdsPast(int records) const {
  if (!copy_) return false;
  for (int c = records + 1; c <= categories_.categoryCount; ++c) {
    if (copy_->ads.category(c).adCount > 0) return true;
  }
  return false;
}

// A store that another program left without the records of the last
// categories (a door with fewer categories saved it, or it was cut short)
// lacks them only: this door puts back the ads it holds there, and keeps
// every ad the file holds. A sysop's store with fewer records is saved
// whole by --with-lock, so it never comes here.
void StoreTransaction::PutBackMissingCategories(int records, AdStore& store) const {
  for (int c = records + 1; c <= categories_.categoryCount; ++c) {
    if (copy_->ads.category(c).adCount > 0) store.category(c) = copy_->ads.category(c);
  }
  const std::string missing = records + 1 == categories_.categoryCount
                                  ? "category " + std::to_string(records + 1)
                                  : "categories " + std::to_string(records + 1) + " to " +
                                        std::to_string(categories_.categoryCount);
  files_.Notify(files_.ShownPath(adStoreFileName) + " lacks the records of " + missing +
                ", in which this door holds ads: the change puts back those it last read");
}

std::optional<AdStore> StoreTransaction::ReadStore(const FileContents& contents,
                                                   bool forChange) const {
  if (!contents.bytes) return std::nullopt;
  AdStore store;
  int records = 0;
  if (!ParseAdStore(*contents.bytes, categories_, store, records)) return std::nullopt;
  if (HoldsAdsPast(records)) {
    if (!forChange) return std::nullopt;
    PutBackMissingCategories(records, store);
  }
  return store;
}

// An ad that expired never comes back because the file was read again.
StoreToChange StoreTransaction::Purged(AdStore ads) const {
  StoreToChange read(std::move(ads));
  if (calendar_ != nullptr) read.purged = PurgeExpiredAds(categories_, read.ads, *calendar_);
  return read;
}

StoreToChange StoreTransaction::Replaced(AdStore ads) {
  StoreToChange read(std::move(ads));
  read.replaced = true;
  return read;
}

// The damage rule: a file that is there but cannot be used, answered as
// the change's maker asked.
StoreToChange StoreTransaction::UnusableStore(const FileContents& contents) const {
  switch (whenDamaged_) {
    case DamagedStore::refuse:
      // Throws: a command has no copy to go on with.
      RefuseDamagedStore(files_, contents, categories_);
    case DamagedStore::replaceWithEmpty:
      KeepDamagedStore(files_, contents, categories_, "a store without ads takes its place");
      return Replaced(AdStore{});
    case DamagedStore::changeTheCopy:
      break;
  }
  KeepDamagedStore(files_, contents, categories_,
                   "the change is made on the ads this door last read");
  return Purged(copy_ ? copy_->ads : AdStore{});
}

StoreToChange StoreTransaction::ReadToChange(const FileContents& contents) const {
  if (copy_ && contents.stamp.exists && contents.stamp == copy_->stamp) {
    return StoreToChange(copy_->ads);
  }
  if (auto store = ReadStore(contents, true)) return Purged(std::move(*store));
  if (contents.stamp.exists) return UnusableStore(contents);
  // No file: the copy stands in, else a store without ads, which the
  // start-up saves at once.
  if (whenDamaged_ == DamagedStore::replaceWithEmpty) return Replaced(AdStore{});
  return Purged(copy_ ? copy_->ads : AdStore{});
}

// The file as it is under the lock. The door's own last save is not read
// again: nothing but a door under the lock replaces it, and it holds only
// the table's categories.
FileContents StoreTransaction::CurrentStore() const {
  if (copy_ && copy_->stampIsOwnSave) {
    const FileStamp stamp = files_.Stamp(adStoreFileName);
    if (stamp.exists && stamp == copy_->stamp) return {{}, stamp, 0};
  }
  return files_.ReadStampedFile(adStoreFileName);
}

// One attempt at the transaction; throws StoreLockLost when the lock no
// longer guards the store by the time of the save.
StoreChange StoreTransaction::TryChange(const AdStoreChange& change, const LockWait& wait) const {
  const StoreLock lock(files_.fileSystem(), files_.RealPath(adStoreFileName), wait.seconds,
                       wait.whileWaiting, wait.inherited);
  const FileContents contents = CurrentStore();
  StoreToChange store = ReadToChange(contents);
  StoreChange result;
  result.purged = store.purged;
  result.lockWaitSeconds = lock.waitedSeconds();
  const bool changed = change && change(store.ads, store.purged);
  result.applied = changed || store.replaced;
  FileStamp stamp = contents.stamp;
  if (result.applied) {
    // What the file holds past the table's categories is kept before the
    // first save that drops it; later saves find nothing more to keep.
    if (contents.bytes) KeepWhatTheSaveDrops(files_, *contents.bytes, categories_);
    stamp = SaveAdStore(files_, categories_, store.ads, [&lock] { lock.ThrowIfLost(); });
  }
  if (copy_) {
    copy_->stamp = stamp;
    copy_->stampIsOwnSave = result.applied;
    copy_->ads = std::move(store.ads);
  }
  return result;
}

StoreChange StoreTransaction::Run(const AdStoreChange& change, const LockWait& wait) const {
  for (;;) {
    try {
      return TryChange(change, wait);
    } catch (const StoreLockLost&) {
      // Nothing was saved: the change starts over under the lock that the
      // name leads to now.
    } catch (const StoreBusy& busy) {
      if (wait.noteBusy) wait.noteBusy(busy.what());
      StoreChange result;
      result.busy = true;
      result.busyReport = busy.what();
      result.lockWaitSeconds = wait.seconds;
      return result;
    }
  }
}

}  // namespace zelphoria
