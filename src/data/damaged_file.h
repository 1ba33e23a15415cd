#pragma once
// What the door does with a data file it cannot use as it stands.

#include <string>
#include <string_view>

namespace zelphoria {

class NodeDirectory;

// Keeps the file `name` in a backup and tells the operator, naming the
// file, what is wrong with it (`damage`), the backup, and what the door
// puts in its place (`replacement`). Returns the backup's name.
std::string KeepDamagedFile(const NodeDirectory& files, std::string_view name,
                            const std::string& damage, const std::string& replacement);

}  // namespace zelphoria
