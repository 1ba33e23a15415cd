#pragma once
// The ad store shared by every node of a board, as one door sees it: its
// copy in memory and the version of the file that copy is. The copy is read
// again before each screen that shows ads when the file changed, and every
// change is a transaction on the file as it is at that moment
// (StoreTransaction), in which a damaged file gives way to the copy.

#include "base/ad_store.h"
#include "base/calendar.h"
#include "base/category_table.h"
#include "data/node_directory.h"
#include "data/store_transaction.h"

namespace zelphoria {

// How a change the caller asked for came out.
enum class ChangeOutcome {
  made,
  refused,  // the store as it is now does not allow it
  busy,     // the store's lock did not come; nothing was changed
};

class SharedAdStore {
 public:
  SharedAdStore(AdStoreCopy copy, const NodeDirectory& files, const CategoryTable& categories,
                Calendar& calendar)
      : copy_(copy), files_(files), categories_(categories), calendar_(calendar) {}

  // Reads the store again when its file is not the version of the copy,
  // then purges what expired. A damaged file, or one that lost categories
  // in which the copy holds ads, leaves the copy as it is; the next change
  // mends the file.
  void Refresh();

  // Runs `change` as one transaction. A damaged store is kept in a backup,
  // and the change is then applied to the door's own copy, so nothing it
  // knew is lost; one without the records of the last categories gets the
  // copy's ads in those categories back. Afterwards the copy is the store as saved (or as read,
  // when the change applied nothing).
  StoreChange Change(const AdStoreChange& change, const LockWait& wait);

  // Puts `ad` into the next free slot of `category` as the store is now;
  // refused, storing nothing, when another node has filled the category.
  ChangeOutcome StoreNewAd(int category, const Ad& ad, const LockWait& wait);

  // Removes the ad the caller was shown in `slot` of `category`, found by
  // its five fields wherever it stands now; refused when it is gone already.
  ChangeOutcome RemoveShownAd(int category, int slot, const Ad& shown, const LockWait& wait);

 private:
  StoreTransaction Transaction() {
    return StoreTransaction(files_, categories_, DamagedStore::changeTheCopy, &calendar_, copy_);
  }

  AdStoreCopy copy_;
  const NodeDirectory& files_;
  const CategoryTable& categories_;
  Calendar& calendar_;
};

}  // namespace zelphoria
