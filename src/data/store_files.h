#pragma once
// The file system as the store reaches it: the few operations on names,
// files and the store's lock that the node directory and the lock need.
// The door uses the system's (SystemFiles); a test may put a file system of
// its own in its place, to show a full disk, a failed flush or a lock held
// by another without making one. Operations give the system's reason (an
// errno value) instead of throwing: the store says what failed, and how.

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/file_stamp.h"

namespace zelphoria {

// What a name leads to, as stat(2) tells it.
struct FileStatus {
  int error = 0;    // why nothing could be told (ENOENT, ELOOP, ...); 0 when it could
  mode_t mode = 0;  // its kind and permissions
  uid_t owner = 0;
  FileStamp stamp;  // exists when error is 0

  bool found() const { return error == 0; }
};

// A file opened for reading.
class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Of the file opened, whatever its name leads to now.
  virtual FileStatus Status() = 0;
  // Appends what the file holds to `bytes`, until its end or once `bytes`
  // holds more than `limit`; 0, or the reason of a failed read.
  virtual int Read(std::size_t limit, std::string& bytes) = 0;
};

// A new file being written; closed when it goes, if not before.
class WritableFile {
 public:
  virtual ~WritableFile() = default;
  virtual int Append(std::string_view bytes) = 0;  // all of them, or the reason
  virtual int SetMode(mode_t mode) = 0;
  virtual int Sync() = 0;  // flushed to the disk
  virtual FileStatus Status() = 0;
  virtual int Close() = 0;
};

// Who holds a lock, as far as the system shows it.
struct LockHolder {
  pid_t pid = 0;
  std::string name;  // of its program; "" when it cannot be seen
};

// Whether a lock came: taken, another holds it (or the wait ended so that
// the waiter may look at its clock), or the system's reason it failed.
struct LockAttempt {
  bool taken = false;
  int error = 0;
};

// An open lock file; closing it lets go of its lock.
class LockFile {
 public:
  virtual ~LockFile() = default;
  virtual FileStatus Status() = 0;
  virtual int SetMode(mode_t mode) = 0;
  // The exclusive lock of the whole file, at once.
  virtual LockAttempt TryLock() = 0;
  // The same, waiting for another to let go of it, but never much longer
  // than a twentieth of a second.
  virtual LockAttempt WaitForLock() = 0;
  // Who holds the lock that TryLock did not get.
  virtual std::optional<LockHolder> Holder() = 0;
  // The descriptor whose open file holds the lock, for a program this one
  // starts to inherit; -1 when there is none.
  virtual int descriptor() const { return -1; }
};

template <class File>
struct Opened {
  std::unique_ptr<File> file;
  int error = 0;  // why there is no file
};

class StoreFiles {
 public:
  virtual ~StoreFiles() = default;

  // Gives each name in `directory`, in no order, to `each` until it
  // returns false; 0, or the reason the directory cannot be listed.
  virtual int ForEachName(const std::filesystem::path& directory,
                          const std::function<bool(const std::string&)>& each) = 0;
  // Through symbolic links.
  virtual FileStatus Status(const std::filesystem::path& path) = 0;
  // Of the name itself, a symbolic link not followed.
  virtual FileStatus LinkStatus(const std::filesystem::path& path) = 0;
  // What the symbolic link `path` holds; nullopt when it cannot be read.
  virtual std::optional<std::filesystem::path> ReadLink(const std::filesystem::path& path) = 0;
  // The absolute path without links of the part that exists, the rest
  // added as it stands; nullopt when that cannot be found.
  virtual std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) = 0;
  // Never waits, whatever the name leads to (a FIFO, a terminal).
  virtual Opened<ReadableFile> OpenForReading(const std::filesystem::path& path) = 0;
  // A new file of a name no other file has, in `directory`, starting with
  // `prefix`; its path is put in `created`.
  virtual Opened<WritableFile> CreateTemporary(const std::filesystem::path& directory,
                                               const std::string& prefix,
                                               std::filesystem::path& created) = 0;
  // A new file, never over an existing one (EEXIST).
  virtual Opened<WritableFile> CreateNew(const std::filesystem::path& path, mode_t mode) = 0;
  virtual int Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int Remove(const std::filesystem::path& path) = 0;
  // A second name of the same file, never over an existing one (EEXIST).
  virtual int Link(const std::filesystem::path& existing, const std::filesystem::path& name) = 0;
  // Flushes the directory's entries, so that a rename in it lasts.
  virtual int SyncDirectory(const std::filesystem::path& directory) = 0;
  // Opens a regular file of that name, never through a symbolic link;
  // `create` makes a new one readable by its owner alone, never over an
  // existing one (EEXIST).
  virtual Opened<LockFile> OpenLockFile(const std::filesystem::path& path, bool create) = 0;
  // The regular file that `descriptor`, inherited from the program that
  // started this one, has open: the same open file, so that its lock is
  // shared. EBADF when there is none (a file system without descriptors).
  virtual Opened<LockFile> AdoptLockFile(int descriptor) {
    static_cast<void>(descriptor);
    return {nullptr, EBADF};
  }
  // The user the door runs as, who owns what it creates.
  virtual uid_t User() = 0;
};

// The system's file system. It holds nothing: one serves every door.
StoreFiles& SystemFiles();

}  // namespace zelphoria
