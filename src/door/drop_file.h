#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "drop_info.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char dropFileName[] = "dorinfo1.def";
inline constexpr char dropFileMessage[] =
    "Error!!! Dorinfo1.def file is not in the directory you ran this from!!!";

// Eleven text fields of DORINFO1.DEF, names and flags built; nullopt when the
// file is missing or holds fewer than eleven fields. Throws DoorError when it
// is no regular file or larger than maxDropFileBytes.
std::optional<DropInfo> ReadDropFile(const NodeDirectory& files);

struct DropFileRead {
  std::optional<DropInfo> drop;
  std::string failure;  // when there is none: the path and the reason
};

// The same from the drop file at `path`, whatever its name, under the same
// rule: a path that is no regular file, or one larger than maxDropFileBytes,
// throws DoorError.
DropFileRead ReadDropFileAt(const std::filesystem::path& path);

// The option string the caller's port is opened with ("com1:2400,N,8,1,DT"),
// or nullopt when no port is opened for this drop file.
std::optional<std::string> PortOptionString(const DropInfo& drop);

}  // namespace zelphoria
