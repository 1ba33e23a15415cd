#pragma once
// The sysop's commands, run from the shell on a door directory while doors
// run: --list, --remove, --purge, --check and --with-lock.

#include <string>

#include "data/store_lock.h"
#include "kit/sysop_command_line.h"

namespace zelphoria {

class Clock;
class EventLog;

// The status of a command that could not do what was asked (no such ad, a
// damaged file, a file that cannot be read); nothing was changed.
inline constexpr int sysopCommandFailedStatus = 1;
// The store's lock did not come in time (EX_TEMPFAIL): try again.
inline constexpr int storeBusyStatus = 75;

struct SysopCommandRun {
  int status = 0;
  std::string output;  // for standard output
  std::string errors;  // for standard error, each line whole
};

// Runs the sysop's command of `line` on the data files of its --dir, else
// of the working directory. `events` gets what it changed; may be null.
// `inherited`: the lock of a --with-lock that runs this command, if any.
SysopCommandRun RunSysopCommand(const SysopCommandLine& line, Clock& clock, EventLog* events,
                                const InheritedLock& inherited = {});

}  // namespace zelphoria
