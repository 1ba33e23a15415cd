#pragma once
// The ad store as the sysop's commands read and change it from the shell,
// while doors run. A command holds no copy of the store of its own, so a
// file it cannot read is never replaced: the command stops and says why,
// and the files stay as they are.

#include <functional>
#include <string>

#include "base/ad_store.h"
#include "base/category_table.h"
#include "data/store_lock.h"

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

// One change of the store from the shell: true when it changed something
// that must be saved. `purged` is how many expired ads the read left out.
using CommandChange = std::function<bool(AdStore& store, int purged)>;

struct CommandChangeResult {
  bool saved = false;
  int purged = 0;  // expired ads that the save dropped, or would have
  // The lock did not come in time: nothing was changed; `busyReport` says
  // who held it.
  bool busy = false;
  std::string busyReport;
};

// Runs `change` as a door runs its changes: takes the store's lock, reads
// the file afresh, leaves out what expired, applies the change, keeps what
// the save would drop in a backup (told through the directory's notice),
// and saves (a new file renamed over the
// old one) only while the lock file's name still leads to the file locked;
// otherwise it starts over under the lock the name leads to now. A damaged
// store throws DoorError with nothing changed. Under a sysop's --with-lock
// of the same store, the lock `inherited` from it stands in for the lock.
CommandChangeResult ChangeStoreFromShell(const NodeDirectory& files,
                                         const CategoryTable& categories, Clock& clock,
                                         const CommandChange& change,
                                         double lockWaitSeconds = storeLockTimeoutSeconds,
                                         const InheritedLock& inherited = {});

// How many ads the store holds in the table's categories.
int CountAds(const CategoryTable& categories, const AdStore& store);

}  // namespace zelphoria
