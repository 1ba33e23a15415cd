#pragma once
// Everything one run of the door holds, passed to every screen.

#include "base/ad_store.h"
#include "base/category_table.h"
#include "base/drop_info.h"
#include "base/language_table.h"
#include "data/file_stamp.h"
#include "data/store_lock.h"
#include "door/terminal_channel.h"

namespace zelphoria {

class NodeDirectory;
class Clock;

struct DoorContext {
  LanguageTable language;
  CategoryTable categories;
  AdStore ads;
  DropInfo drop;
  TerminalChannel& channel;
  const NodeDirectory& files;      // the node directory holding the data files
  Clock& clock;                    // today's date for new ads
  FileStamp adsStamp = {};         // the version of the store file `ads` was read from or saved as
  bool adsStampIsOwnSave = false;  // that version is this door's own save
  double lockWaitSeconds = storeLockTimeoutSeconds;  // the longest a change waits for the lock
  EventLog* events = nullptr;  // the sysop's log of who changed what; null: none
};

}  // namespace zelphoria
