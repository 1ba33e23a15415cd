#pragma once
// Everything one run of the door holds, passed to every screen.

#include "data/file_stamp.h"
#include "data/store_lock.h"
#include "door/terminal_channel.h"
#include "text/ad_store.h"
#include "text/category_table.h"
#include "text/drop_info.h"
#include "text/language_table.h"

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
