#pragma once
// The sysop's --with-lock: another program runs while this one holds the
// ad store's lock, so that a backup or an edit of zelpa.dat never meets a
// door's save. Doors that want to change the store meanwhile wait for it.

#include <string>
#include <vector>

#include "data/store_lock.h"

namespace zelphoria {

class NodeDirectory;

struct LockedRun {
  int status = 0;       // the command's, as a shell gives it
  std::string warning;  // for standard error; "" when there is none
  // What became of the store the command left: whole lines for standard
  // error; "" when there is nothing to say.
  std::string storeReport;
};

// The exit status when the command cannot be run: not found, or found but
// not executable, as a shell says it.
inline constexpr int commandNotFoundStatus = 127;
inline constexpr int commandNotRunStatus = 126;

// Takes the store's lock (waiting up to the doors' timeout; StoreBusy
// when it does not come; `inherited` is a lock this program was itself
// started under), runs `command` (searched in PATH) in the data directory,
// waits for it and lets go of the lock. The status is the command's exit
// status, or 128 plus the signal that ended it. SIGHUP, SIGTERM and SIGINT
// go to the command, and this program waits for it to end. The command
// inherits the lock's open files, so the lock lasts while it runs even
// when this program is killed; a zelphoria it runs on the same store works
// under this lock. Before it lets go, a store the command changed is
// settled (SettleTheSysopsStore).
LockedRun RunWithStoreLock(const NodeDirectory& files, const std::vector<std::string>& command,
                           const InheritedLock& inherited = {});

}  // namespace zelphoria
