#pragma once
// The ad store as the sysop's commands read and change it from the shell,
// while doors run. A command holds no copy of the store of its own, so a
// file it cannot read is never replaced: the command stops and says why,
// and the files stay as they are.

#include "base/ad_store.h"
#include "base/category_table.h"
#include "data/store_transaction.h"

namespace zelphoria {

class Clock;
class NodeDirectory;

// The categories as a door reads them. Throws DoorError when zelpc.dat is
// missing, damaged or cannot be read: a door would write its defaults.
CategoryTable ReadCategoriesForCommand(const NodeDirectory& files);

// The store as its file holds it now, purged as a door purges it after a
// read; a missing file is a store without ads. Throws DoorError when the
// file is damaged or cannot be read.
AdStore ReadStoreForCommand(const NodeDirectory& files, const CategoryTable& categories,
                            Clock& clock);

// Runs `change` as a door runs its changes (StoreTransaction), told what
// expired and was left out, under the same lock; `wait.inherited` is the
// lock of a sysop's --with-lock of the same store. A damaged store throws
// DoorError with nothing changed.
StoreChange ChangeStoreFromShell(const NodeDirectory& files, const CategoryTable& categories,
                                 Clock& clock, const AdStoreChange& change,
                                 const LockWait& wait = {});

// How many ads the store holds in the table's categories.
int CountAds(const CategoryTable& categories, const AdStore& store);

}  // namespace zelphoria
