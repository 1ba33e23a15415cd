#pragma once
// What a command run under the store's lock (--with-lock) left of
// zelpa.dat, made ready for the doors that run on: the store it wrote is
// the sysop's, and no door may take it for a store cut short.

#include <string>

#include "data/file_stamp.h"

namespace zelphoria {

class NodeDirectory;
class StoreLock;

// Called after the command has ended, while `lock` is still held; `before`
// is the store's stamp when the lock was taken. When the command changed
// the store: one that lacks the records of the last categories of
// zelpc.dat is saved whole, those categories without ads, as a door that
// starts reads it; one that no door can use as it is, is told as --check
// tells it. Returns the lines for standard error; "" when there are none.
std::string SettleTheSysopsStore(const NodeDirectory& files, const StoreLock& lock,
                                 const FileStamp& before);

}  // namespace zelphoria
