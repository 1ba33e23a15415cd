#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/drop_info.h"
#include "door/drop_formats.h"
#include "terminal/connection_request.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char dropFileName[] = "dorinfo1.def";
inline constexpr char dropFileMessage[] =
    "Error!!! Dorinfo1.def file is not in the directory you ran this from!!!";

// DORINFO1.DEF of the node directory, names and flags built; no drop, and
// the path and the reason, when the file is missing or cannot be read as
// one. Throws DoorError when it is no regular file or larger than
// maxDropFileBytes.
DropFileRead ReadNodeDropFile(const NodeDirectory& files);
// The same without the reason.
std::optional<DropInfo> ReadDropFile(const NodeDirectory& files);

// The drop file at `path`, in the format its name gives, else the one its
// content fits; or, when `path` is a directory, the first of DOOR32.SYS,
// DOOR.SYS, DORINFOx.DEF (x the character of nodes 2 to 36) and
// DORINFO1.DEF in it, by name in any case. A file that is there but no
// regular file, or one larger than maxDropFileBytes, throws DoorError.
DropFileRead ReadDropFileAt(const std::filesystem::path& path, int nodeNumber = 0);

// A caller whose security level is `sysopLevel` or more is the operator;
// without a level nobody is by level.
void RecogniseSysopByLevel(DropInfo& drop, std::optional<int> sysopLevel);

// The connection the caller is reached on: COM1 or COM2 at 2400 bit/s when
// the drop file says so, else 19200, DTR kept up; nullopt when no port is
// opened for this drop file.
std::optional<ConnectionRequest> CallerConnection(const DropInfo& drop);

}  // namespace zelphoria
