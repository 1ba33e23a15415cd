#pragma once
// The node directory the door runs in, where its data files live. Only the
// door's fixed file names are ever passed in; names are matched without
// regard to letter case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "file_stamp.h"

namespace zelphoria {

// A whole file read byte for byte, the stamp of what was read, and the
// system's reason (errno) when it could not be read.
struct FileContents {
  std::optional<std::string> bytes;
  FileStamp stamp;
  int error = 0;
};

// Reads the file at `path`, through symbolic links. The stamp is taken from
// the open file before reading, so a newer version is never mistaken for
// the bytes read.
FileContents ReadFileAt(const std::filesystem::path& path);
// The stamp of the file at `path` now, through symbolic links; one that
// does not exist when there is none.
FileStamp StampAt(const std::filesystem::path& path);

class NodeDirectory {
 public:
  explicit NodeDirectory(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The name on disk that answers for `name`: the exact name when present,
  // else the first name in byte order that equals it without regard to case.
  std::optional<std::string> FindFile(std::string_view name) const;
  // The whole file, byte for byte; nullopt when it cannot be opened.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // The same, with the stamp of what was read.
  FileContents ReadStampedFile(std::string_view name) const;
  FileStamp Stamp(std::string_view name) const;
  // The file that a save of `name` replaces: the one a symbolic link points
  // to, else the name itself (the lower-case name when there is none yet).
  std::filesystem::path RealPath(std::string_view name) const;
  // Replaces the file whole (under the name it already has, else the
  // lower-case name): a temporary file in the same directory, flushed to
  // disk, renamed over the old one. On failure the old file is untouched,
  // the temporary file removed, and DoorError names the file and the reason.
  // Returns the stamp of the file written.
  FileStamp WriteFile(std::string_view name, std::string_view bytes) const;
  // Keeps the existing file under the first free backup name (name.bad,
  // name.bad2, ...), never overwriting a backup; returns the backup's name.
  std::string KeepBackup(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zelphoria
