#pragma once
// One change of the ad store that every node of a board shares, whoever
// makes it: a door, a sysop's command, the start-up. Under the store's lock
// the file is read as it is now, what expired is left out, the one change
// is applied, what the save would drop is kept in a backup, and the store
// is saved with a last look at the lock before the rename; a lock lost by
// then starts the change over. What a change makes of a store file it
// cannot use is decided here alone, by the answer its maker gives.

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/ad_store.h"
#include "base/calendar.h"
#include "base/category_table.h"
#include "data/file_stamp.h"
#include "data/node_directory.h"
#include "data/store_lock.h"

namespace zelphoria {

// The door's copy of the store and which version of the file it is.
struct AdStoreCopy {
  AdStore& ads;
  FileStamp& stamp;
  bool& stampIsOwnSave;  // that version is this door's own save
};

// How a change waits for the store's lock.
struct LockWait {
  double seconds = storeLockTimeoutSeconds;
  // Called now and then while another holds the lock; may throw to end
  // the wait (a signal, a hang-up).
  std::function<void()> whileWaiting = {};
  // Told why, when the lock did not come.
  std::function<void(const std::string&)> noteBusy = {};
  // The lock of a sysop's --with-lock that runs this program, which stands
  // in for the lock of the same store.
  InheritedLock inherited = {};
};

// What a change makes of a store file that is there but cannot be used
// (damaged, or unreadable).
enum class DamagedStore {
  // A door's: the file is kept in a backup, and the change is made on the
  // door's own copy, so nothing the door knew is lost.
  changeTheCopy,
  // A sysop's command's: it holds no copy, so nothing is changed, and
  // DoorError says what is wrong with the file.
  refuse,
  // The start-up's: the file is kept in a backup, and a store without ads
  // is saved in its place, as one is for a missing store.
  replaceWithEmpty,
};

// One change of a store: true when it changed something that must be
// saved. `purged` is how many expired ads the read left out.
using AdStoreChange = std::function<bool(AdStore& store, int purged)>;

// How a change came out.
struct StoreChange {
  bool applied = false;  // the store was saved
  int purged = 0;        // expired ads that the save dropped, or would have
  // The lock did not come in time: nothing was changed, and `busyReport`
  // says who held it.
  bool busy = false;
  std::string busyReport;
  double lockWaitSeconds = 0.0;
};

// The store a change applies to, as it was read under the lock.
struct StoreToChange {
  // Constructors, not braces: a braced copy had the compiler clear the
  // whole store before copying into it, on every change.
  explicit StoreToChange(const AdStore& store) : ads(store) {}
  explicit StoreToChange(AdStore&& store) : ads(std::move(store)) {}

  AdStore ads;
  int purged = 0;
  // The file could not be used and is saved anew, whatever the change does.
  bool replaced = false;
};

class StoreTransaction {
 public:
  // `calendar` leaves out what expired; a change that saves nothing it
  // read (the start-up's) needs none. `copy` is a door's: a file that is
  // its version is not read again, and afterwards the copy is the store as
  // saved (or as read, when the change applied nothing).
  StoreTransaction(const NodeDirectory& files, const CategoryTable& categories,
                   DamagedStore whenDamaged, Calendar* calendar,
                   std::optional<AdStoreCopy> copy = std::nullopt)
      : files_(files),
        categories_(categories),
        whenDamaged_(whenDamaged),
        calendar_(calendar),
        copy_(copy) {}

  // Runs `change` as one transaction; none only mends a file that cannot
  // be used. A lock that does not come is told to `wait.noteBusy` and
  // returned as busy, with nothing changed.
  StoreChange Run(const AdStoreChange& change, const LockWait& wait) const;

  // The store a change applies to when the file holds `contents`: the
  // copy, when it is the copy's version; else the file read and purged;
  // else what `whenDamaged` says, or, for a missing file, the copy or a
  // store without ads.
  StoreToChange ReadToChange(const FileContents& contents) const;

  // The store as its file holds it now, not purged; nullopt when the file
  // is missing or damaged. One that lost categories in which the copy
  // holds ads is read only for a change, which puts them back
  // (`forChange`): a screen goes on with the copy, as the file may be a
  // sysop's edit that --with-lock is yet to save whole.
  std::optional<AdStore> ReadStore(const FileContents& contents, bool forChange) const;

 private:
  StoreChange TryChange(const AdStoreChange& change, const LockWait& wait) const;
  FileContents CurrentStore() const;
  StoreToChange UnusableStore(const FileContents& contents) const;
  StoreToChange Purged(AdStore ads) const;
  static StoreToChange Replaced(AdStore ads);
  bool HoldsAdsPast(int records) const;
  void PutBackMissingCategories(int records, AdStore& store) const;

  const NodeDirectory& files_;
  const CategoryTable& categories_;
  DamagedStore whenDamaged_;
  Calendar* calendar_;
  std::optional<AdStoreCopy> copy_;
};

}  // namespace zelphoria
