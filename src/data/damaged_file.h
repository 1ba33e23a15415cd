#pragma once
// What the door does with a data file it cannot use as it stands.

#include <filesystem>
#include <string>
#include <string_view>

#include "data/file_fault.h"

namespace zelphoria {

class NodeDirectory;

// Keeps the file `name` in a backup and tells the operator, naming the
// file, what is wrong with it (`damage`), the backup, and what the door
// puts in its place (`replacement`). Returns the backup's name as shown.
std::string KeepDamagedFile(const NodeDirectory& files, std::string_view name,
                            const std::string& damage, const std::string& replacement);

// The same for a file a save is about to leave a part of out (`what` the
// file holds that the save drops), told only when the backup is new: the
// same bytes kept before were told then.
std::string KeepBeforeASaveDrops(const NodeDirectory& files, std::string_view name,
                                 const std::string& what, const std::string& replacement);

// What a sysop's command, which holds no copy of a file, does with one it
// cannot use: throws DoorError naming the file and what is wrong with it
// (`what`), and that nothing was changed.
[[noreturn]] void RefuseFile(const NodeDirectory& files, std::string_view name,
                             const std::string& what);

// "cannot be read (...)": why a file could not be read (an errno value).
std::string CannotBeRead(int error);

// "is damaged (line 3: ...)": `fault`, found in `bytes`, as RefuseFile says it.
std::string DamagedAtLine(std::string_view bytes, const FileFault& fault);

// Keeps `name` in a backup without a word; returns the backup as shown.
std::string KeepBackupOf(const NodeDirectory& files, std::string_view name);

// A backup as the operator is told of it: its name when it lies in the node
// directory, else its whole path (beside a file a link leads to).
std::string ShownBackup(const NodeDirectory& files, const std::filesystem::path& backup);

}  // namespace zelphoria
