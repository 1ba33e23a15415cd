#pragma once
// The node directory the door runs in, where its data files live. Only the
// door's fixed file names are ever passed in; names are matched without
// regard to letter case.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/file_stamp.h"
#include "data/store_files.h"

namespace zelphoria {

// The most the door reads of a data file: a full store with the longest
// names a drop file can give stays far below it.
inline constexpr std::size_t maxDataFileBytes = std::size_t{64} << 20;
// The most the door reads of a drop file, which a board writes in a few
// hundred bytes.
inline constexpr std::size_t maxDropFileBytes = std::size_t{64} << 10;

// A whole file read byte for byte, the stamp of what was read, and the
// system's reason (errno) when it could not be read.
struct FileContents {
  std::optional<std::string> bytes;
  FileStamp stamp;
  int error = 0;
  // Of the file read: who may change it.
  mode_t mode = 0;
  uid_t owner = 0;
};

// Reads the file at `path`, through symbolic links. The stamp is taken from
// the open file before reading, so a newer version is never mistaken for
// the bytes read; from the name when the file cannot be opened. A link may lead anywhere (a FIFO, a
// device, /dev/zero, a directory), so only a regular file is read: it is opened without blocking,
// what was opened is checked, and at most `maxBytes` are read. Throws DoorError naming the file and
// what it is when it is no regular file, or when it holds more than `maxBytes`.
FileContents ReadFileAt(StoreFiles& files, const std::filesystem::path& path,
                        std::size_t maxBytes = maxDataFileBytes);
// The same on the system's file system.
FileContents ReadFileAt(const std::filesystem::path& path, std::size_t maxBytes = maxDataFileBytes);
// The stamp of the file at `path` now, through symbolic links; one that
// does not exist when there is none.
FileStamp StampAt(StoreFiles& files, const std::filesystem::path& path);
FileStamp StampAt(const std::filesystem::path& path);

// Where the door tells the operator what it did to a file of its own
// accord, such as a damaged file it replaced: one line of text.
using FileNotice = std::function<void(const std::string&)>;

class NodeDirectory {
 public:
  // Without `notice`, what the door did to its files is told nowhere. The
  // files are reached through `files`: the system's, unless a test puts
  // its own in their place.
  explicit NodeDirectory(std::filesystem::path path, FileNotice notice = {},
                         StoreFiles& files = SystemFiles());

  const std::filesystem::path& path() const { return path_; }
  StoreFiles& fileSystem() const { return files_; }
  void Notify(const std::string& text) const {
    if (notice_) notice_(text);
  }

  // The name on disk that answers for `name`: the exact name when present,
  // else the first name in byte order that equals it without regard to case.
  std::optional<std::string> FindFile(std::string_view name) const;
  // The file's path as the operator is told of it: under the name found,
  // else `name` itself.
  std::string ShownPath(std::string_view name) const {
    return (path_ / FindFile(name).value_or(std::string(name))).string();
  }
  // The whole file, byte for byte, read as ReadFileAt reads it; nullopt
  // when it cannot be opened.
  std::optional<std::string> ReadFile(std::string_view name,
                                      std::size_t maxBytes = maxDataFileBytes) const;
  // The same, with the stamp of what was read.
  FileContents ReadStampedFile(std::string_view name,
                               std::size_t maxBytes = maxDataFileBytes) const;
  FileStamp Stamp(std::string_view name) const;
  // The file that a save of `name` replaces: the one a symbolic link points
  // to, else the name itself (the lower-case name when there is none yet).
  std::filesystem::path RealPath(std::string_view name) const;
  // Replaces the file whole (under the name it already has, else the
  // lower-case name): a temporary file in the same directory, flushed to
  // disk, renamed over the old one. Only a regular file is replaced, and
  // never with more than the door reads back. On failure the old file is
  // untouched, the temporary file removed, and DoorError names the file and
  // the reason. The group's read and write permissions are the store's.
  // `beforeRename`, when given, runs right before the new file takes the
  // old one's place; what it throws leaves the old file as it was. When the
  // directory cannot be flushed after the rename, DoorError says so: the
  // new file is in place, but a crash may still undo the save. Returns the
  // stamp of the file written.
  FileStamp WriteFile(std::string_view name, std::string_view bytes,
                      const std::function<void()>& beforeRename = {}) const;
  // Keeps the existing regular file under the first free backup name
  // (name.bad, name.bad2, ...) beside the file itself (where a symbolic
  // link leads), never overwriting a backup; returns the backup's path.
  // When the newest backup (the one before the first free name) already
  // holds the same bytes, no other is added and its path is returned;
  // `added`, when given, tells which of the two it was.
  std::filesystem::path KeepBackup(std::string_view name, bool* added = nullptr) const;
  // The permissions `mode` becomes on a file the door shares with the
  // other users of its group: its owner may read and write it, the group
  // as it may the store, whatever the umask, and the others keep what
  // `mode` gives them.
  mode_t SharedMode(mode_t mode) const;

 private:
  // The permissions a save of the file at `finalPath` gives it.
  mode_t ModeForSave(const std::filesystem::path& finalPath) const;
  FileStamp WriteTemporary(WritableFile& file, std::string_view bytes, mode_t mode,
                           const std::string& what, const std::filesystem::path& temporary) const;

  std::filesystem::path path_;
  FileNotice notice_;
  StoreFiles& files_;
};

}  // namespace zelphoria
