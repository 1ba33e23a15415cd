#pragma once

#include <cstdint>

namespace zelphoria {

// Which version of a file was read: a save renames a new file over the old
// one (another identity), and an edit in place changes its size or time.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  bool operator==(const FileStamp&) const = default;
};

}  // namespace zelphoria
