#pragma once
// The shared ad store as the screens use it: the door's copy in the
// context, waiting for the lock as a caller would, while a signal or a
// hang-up still ends the run, and telling the board's log when it gives up.

#include "data/shared_ad_store.h"
#include "door/door_context.h"

namespace zelphoria {

void RefreshAdStore(DoorContext& context);
StoreChange ChangeAdStore(DoorContext& context, const AdStoreChange& change);
ChangeOutcome StoreNewAd(DoorContext& context, int category, const Ad& ad);
ChangeOutcome RemoveShownAd(DoorContext& context, int category, int slot, const Ad& shown);

}  // namespace zelphoria
