#pragma once
// The ad store shared by every node of a board. A door's copy in memory is
// read again before each screen that shows ads when the file changed, and
// every change is made against the file as it is at that moment, under the
// store's lock: read afresh when another changed it, purge what expired,
// apply the one change, save.

#include <functional>
#include <string>

#include "ad_store.h"
#include "data/store_lock.h"
#include "door_context.h"

namespace zelphoria {

// Reads the store again when its file is not the version this door last
// read or saved, then purges what expired. A damaged file leaves the copy
// as it is; the next change mends the file.
void RefreshAdStore(DoorContext& context);

// One change of a store: true when it changed something that must be saved.
using AdStoreChange = std::function<bool(AdStore&)>;

struct StoreChange {
  bool applied = false;
  // The lock did not come in time: nothing was changed, and `busyReport`
  // says who held it (the board's log has it too).
  bool busy = false;
  std::string busyReport;
  double lockWaitSeconds = 0.0;
};

// Runs `change` as one transaction. A damaged store is kept in a backup,
// and the change is then applied to this door's own copy, so nothing it
// knew is lost. Afterwards the door's copy is the store as saved (or as
// read, when the change applied nothing). The lock is waited for as long as
// the context says; meanwhile a signal or a hang-up still ends the run.
StoreChange ChangeAdStore(DoorContext& context, const AdStoreChange& change);

// How a change the caller asked for came out.
enum class ChangeOutcome {
  made,
  refused,  // the store as it is now does not allow it
  busy,     // the store's lock did not come; nothing was changed
};

// Puts `ad` into the next free slot of `category` as the store is now;
// refused, storing nothing, when another node has filled the category.
ChangeOutcome StoreNewAd(DoorContext& context, int category, const Ad& ad);

// Removes the ad the caller was shown in `slot` of `category`, found by its
// five fields wherever it stands now; refused when it is gone already.
ChangeOutcome RemoveShownAd(DoorContext& context, int category, int slot, const Ad& shown);

}  // namespace zelphoria
