#include "data/store_transaction.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "data/ad_deletion.h"
#include "data/ad_store_file.h"
#include "data/damaged_file.h"
#include "data/expiry_purge.h"
#include "data/node_directory.h"
#include "terminal_channel.h"

namespace zelphoria {
namespace {

// The lock file was deleted or replaced during the change: the save must
// not land, as another door may be changing the store under the new one.
struct LockLost {};

// Whether a store that another program changed lost categories that this
// door's copy holds ads in: cut short while doors ran, not written for
// fewer categories.
bool CutShort(const DoorContext& context, int records) {
  for (int c = records + 1; c <= context.categories.categoryCount; ++c) {
    if (context.ads.category(c).adCount > 0) return true;
  }
  return false;
}

// Whether the file is a sound store that was cut short, as CutShort says.
bool ReadsCutShort(const DoorContext& context, const FileContents& contents) {
  auto store = std::make_unique<AdStore>();
  int records = 0;
  return contents.bytes && ParseAdStore(*contents.bytes, context.categories, *store, records) &&
         CutShort(context, records);
}

// The store as its file holds it now, purged; nullopt when the file is
// missing or damaged, or cut short.
std::optional<AdStore> ReadStore(const DoorContext& context, const FileContents& contents) {
  if (!contents.bytes) return std::nullopt;
  AdStore store;
  int records = 0;
  if (!ParseAdStore(*contents.bytes, context.categories, store, records)) return std::nullopt;
  if (CutShort(context, records)) return std::nullopt;
  // An ad that expired never comes back because the file was read again.
  PurgeExpiredAds(context.categories, store, context.clock);
  return store;
}

// The store a change applies to. A file that is the version this door last
// read or saved is its own copy, as it stands. Another version is read; a
// damaged one keeps its bytes in a backup, and the door's own copy stands
// in for it.
AdStore StoreToChange(const DoorContext& context, const FileContents& contents) {
  if (contents.stamp.exists && contents.stamp == context.adsStamp) return context.ads;
  if (auto store = ReadStore(context, contents)) return std::move(*store);
  const std::string replacement = "the change is made on the ads this door last read";
  if (ReadsCutShort(context, contents)) {
    KeepDamagedFile(context.files, adStoreFileName,
                    "was cut short: it lost categories in which this door holds ads", replacement);
  } else if (contents.stamp.exists) {
    KeepDamagedStore(context.files, contents, context.categories, replacement);
  }
  AdStore own = context.ads;
  PurgeExpiredAds(context.categories, own, context.clock);
  return own;
}

// The file as it is under the lock. The door's own last save is not read
// again: nothing but a door under the lock replaces it, and it holds only
// the table's categories.
FileContents CurrentStore(const DoorContext& context) {
  const FileStamp stamp = context.files.Stamp(adStoreFileName);
  if (context.adsStampIsOwnSave && stamp.exists && stamp == context.adsStamp) return {{}, stamp, 0};
  return context.files.ReadStampedFile(adStoreFileName);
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

// One attempt at the transaction; throws LockLost when the lock file's name
// no longer leads to the file locked by the time of the save.
StoreChange TryChange(DoorContext& context, const AdStoreChange& change) {
  const NodeDirectory& files = context.files;
  TerminalChannel& channel = context.channel;
  const StoreLock lock(files.RealPath(adStoreFileName), context.lockWaitSeconds,
                       [&channel] { channel.EndRunIfAsked(); });
  const FileContents contents = CurrentStore(context);
  AdStore store = StoreToChange(context, contents);
  const StoreChange result{change(store), false, {}, lock.waitedSeconds()};
  if (result.applied) {
    KeepWhatTheSaveDrops(context, contents);
    const auto stillLocked = [&lock] {
      if (!lock.StillGuardsTheStore()) throw LockLost{};
    };
    context.adsStamp = SaveAdStore(files, context.categories, store, stillLocked);
  } else {
    context.adsStamp = contents.stamp;
  }
  context.adsStampIsOwnSave = result.applied;
  context.ads = std::move(store);
  return result;
}

ChangeOutcome OutcomeOf(const StoreChange& change) {
  if (change.busy) return ChangeOutcome::busy;
  return change.applied ? ChangeOutcome::made : ChangeOutcome::refused;
}

}  // namespace

void RefreshAdStore(DoorContext& context) {
  if (context.files.Stamp(adStoreFileName) == context.adsStamp) return;
  const FileContents contents = context.files.ReadStampedFile(adStoreFileName);
  auto store = ReadStore(context, contents);
  // A damaged file is not the copy's version: the next change finds it
  // changed, keeps it in a backup and mends it.
  if (!store) return;
  context.ads = std::move(*store);
  context.adsStamp = contents.stamp;
  context.adsStampIsOwnSave = false;
}

StoreChange ChangeAdStore(DoorContext& context, const AdStoreChange& change) {
  for (;;) {
    try {
      return TryChange(context, change);
    } catch (const LockLost&) {
      // Nothing was saved: the change starts over under the lock that the
      // name leads to now.
    } catch (const StoreBusy& busy) {
      context.channel.NoteForTheLog(busy.what());
      return {false, true, busy.what(), context.lockWaitSeconds};
    }
  }
}

ChangeOutcome StoreNewAd(DoorContext& context, int category, const Ad& ad) {
  const auto storeAd = [&](AdStore& store) {
    AdCategory& ads = store.category(category);
    if (ads.adCount >= maxAdsPerCategory) return false;
    ads.slot(++ads.adCount) = ad;
    return true;
  };
  return OutcomeOf(ChangeAdStore(context, storeAd));
}

ChangeOutcome RemoveShownAd(DoorContext& context, int category, int slot, const Ad& shown) {
  const auto removeAd = [&](AdStore& store) {
    const auto found = SlotOf(store.category(category), slot, shown);
    if (!found) return false;
    DeleteAd(store, category, *found);
    return true;
  };
  return OutcomeOf(ChangeAdStore(context, removeAd));
}

}  // namespace zelphoria
