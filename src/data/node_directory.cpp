#include "data/node_directory.h"

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <utility>

#include "base/characters.h"
#include "base/door_error.h"
#include "data/ad_store_file.h"

namespace zelphoria {
namespace {

DoorError LinksLoop(const std::filesystem::path& path) {
  return DoorError("follow " + path.string() +
                   ": its symbolic links lead round in a loop and never reach a file");
}

bool IsLink(StoreFiles& files, const std::filesystem::path& path) {
  const FileStatus status = files.LinkStatus(path);
  return status.found() && S_ISLNK(status.mode);
}

// The file that `path` names, through any symbolic links; `path` itself
// when it is none.
std::filesystem::path LinkTarget(StoreFiles& files, const std::filesystem::path& path) {
  constexpr int maxLinks = 40;  // as the kernel allows
  std::filesystem::path target = path;
  // Link by link, so that a link to a file not written yet (the shared
  // store before the first door ran) leads to that file, not to itself.
  int hop = 0;
  for (; IsLink(files, target); ++hop) {
    // Replacing the last link of a loop would quietly cut this node off
    // from the files the others share.
    if (hop == maxLinks) throw LinksLoop(path);
    const auto next = files.ReadLink(target);
    if (!next) return path;
    target = next->is_absolute() ? *next : target.parent_path() / *next;
  }
  if (hop == 0) return path;
  return files.Canonical(target).value_or(target);
}

// "a directory", "a FIFO", ...: what the operator finds in the file's place.
std::string FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "no regular file";
}

// Through a link, the report also names where the link leads.
DoorError NotRegular(StoreFiles& files, const std::string& operation,
                     const std::filesystem::path& path, mode_t mode) {
  std::string what = "it is " + FileKind(mode);
  if (IsLink(files, path)) {
    if (const auto target = files.Canonical(path)) {
      what = "it leads to " + target->string() + ", " + FileKind(mode);
    }
  }
  return DoorError(operation + " " + path.string() + ": " + what + ", not a regular file");
}

std::string ByteSize(std::size_t bytes) {
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (std::size_t{1} << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

DoorError TooLarge(const std::filesystem::path& path, std::size_t maxBytes) {
  return DoorError("read " + path.string() + ": it holds more than " + ByteSize(maxBytes) +
                   ", far more than the door ever writes there");
}

// Refuses, before anything is opened, a name that leads to something other
// than a regular file; a name that leads nowhere passes.
void RequireRegularOrMissing(StoreFiles& files, const std::string& operation,
                             const std::filesystem::path& path) {
  const FileStatus status = files.Status(path);
  if (status.found()) {
    if (!S_ISREG(status.mode)) throw NotRegular(files, operation, path, status.mode);
  } else if (status.error == ELOOP) {
    throw LinksLoop(path);
  }
}

// Opens a regular file for reading and fills `status`; no file, with the
// reason in `status`, when it cannot be opened. Opening never waits (a FIFO
// without a writer, a terminal without a carrier), and what was opened is
// checked, not what the name showed a moment before.
std::unique_ptr<ReadableFile> OpenRegularFile(StoreFiles& files, const std::filesystem::path& path,
                                              const std::string& operation, FileStatus& status) {
  RequireRegularOrMissing(files, operation, path);
  Opened<ReadableFile> opened = files.OpenForReading(path);
  if (!opened.file) {
    status.error = opened.error;
    return nullptr;
  }
  status = opened.file->Status();
  if (!status.found()) throw SystemError(operation, path.string(), status.error);
  if (!S_ISREG(status.mode)) throw NotRegular(files, operation, path, status.mode);
  return std::move(opened.file);
}

// Up to `limit` bytes (and a little more, when there are); nullopt on a
// read error.
std::optional<std::string> ReadAtMost(ReadableFile& file, std::size_t limit) {
  std::string bytes;
  if (file.Read(limit, bytes) != 0) return std::nullopt;
  return bytes;
}

bool SameIdentity(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

// Whether two regular files hold the same bytes: the same file under two
// names, or equal contents. Only files the door could read are kept in a
// backup, so both fit in memory.
bool SameBytes(StoreFiles& files, const std::filesystem::path& a, const std::filesystem::path& b) {
  const FileStatus first = files.Status(a);
  const FileStatus second = files.Status(b);
  if (!first.found() || !second.found()) return false;
  if (!S_ISREG(first.mode) || !S_ISREG(second.mode)) return false;
  if (SameIdentity(first.stamp, second.stamp)) return true;
  if (first.stamp.size != second.stamp.size) return false;
  const Opened<ReadableFile> left = files.OpenForReading(a);
  const Opened<ReadableFile> right = files.OpenForReading(b);
  if (!left.file || !right.file) return false;
  const auto size = static_cast<std::size_t>(first.stamp.size);
  const auto one = ReadAtMost(*left.file, size);
  const auto other = ReadAtMost(*right.file, size);
  return one && other && *one == *other;
}

bool NameTaken(StoreFiles& files, const std::filesystem::path& path) {
  return files.LinkStatus(path).found();
}

std::string BackupName(const std::string& name, int number) {
  return name + ".bad" + (number == 1 ? "" : std::to_string(number));
}

// Copies the bytes into a new file of that name, never over an existing
// one: for a file system without hard links, or a file the door may read
// but not link. False when the name is taken meanwhile.
bool CopyToNewFile(StoreFiles& files, const std::filesystem::path& from,
                   const std::filesystem::path& to, const std::filesystem::path& named) {
  const Opened<ReadableFile> source = files.OpenForReading(from);
  // The door cannot even read what it would keep: that is the fault to report.
  if (!source.file) throw SystemError("read", named.string(), source.error);
  const FileStatus status = source.file->Status();
  if (!status.found()) throw SystemError("read", named.string(), status.error);
  std::string bytes;
  if (const int error = source.file->Read(static_cast<std::size_t>(status.stamp.size), bytes)) {
    throw SystemError("read", named.string(), error);
  }
  const Opened<WritableFile> copy = files.CreateNew(to, status.mode & 0666);
  if (!copy.file) {
    if (copy.error == EEXIST) return false;
    throw SystemError("keep a backup of", named.string() + " as " + to.string(), copy.error);
  }
  const std::string what = "the backup " + to.string();
  if (const int error = copy.file->Append(bytes)) throw SystemError("write", what, error);
  if (const int error = copy.file->Sync()) throw SystemError("flush", what, error);
  return true;
}

// A hard link keeps the bytes without a moment in which neither name holds
// them, and fails instead of overwriting an existing backup; where no link
// can be made, a copy. False when the name is taken meanwhile.
bool MakeBackup(StoreFiles& files, const std::filesystem::path& original,
                const std::filesystem::path& backup, const std::filesystem::path& named) {
  const int error = files.Link(original, backup);
  if (error == 0) return true;
  if (error == EEXIST) return false;
  return CopyToNewFile(files, original, backup, named);
}

// After the rename the new file is in place, but a crash may yet undo it:
// the rename is on the disk only once the directory holding it is flushed.
DoorError DirectoryNotFlushed(const std::filesystem::path& directory, const std::string& what,
                              int error) {
  const DoorError flush = SystemError(
      "flush", "the directory " + directory.string() + " after replacing " + what, error);
  return DoorError(std::string(flush.what()) +
                   "; the new file is in place, but a crash may still undo the save");
}

}  // namespace

FileContents ReadFileAt(StoreFiles& files, const std::filesystem::path& path,
                        std::size_t maxBytes) {
  FileContents contents;
  FileStatus status;
  const auto file = OpenRegularFile(files, path, "read", status);
  if (!file) {
    contents.error = status.error;
    // A file that is there but cannot be opened is still that version of it.
    contents.stamp = StampAt(files, path);
    return contents;
  }
  if (static_cast<std::uintmax_t>(status.stamp.size) > maxBytes) throw TooLarge(path, maxBytes);
  contents.stamp = status.stamp;
  contents.mode = status.mode;
  contents.owner = status.owner;
  std::string bytes;
  if (const int error = file->Read(maxBytes, bytes)) {
    contents.error = error;
    return contents;
  }
  // Checked again as read: the file may grow meanwhile.
  if (bytes.size() > maxBytes) throw TooLarge(path, maxBytes);
  contents.bytes = std::move(bytes);
  return contents;
}

FileContents ReadFileAt(const std::filesystem::path& path, std::size_t maxBytes) {
  return ReadFileAt(SystemFiles(), path, maxBytes);
}

FileStamp StampAt(StoreFiles& files, const std::filesystem::path& path) {
  return files.Status(path).stamp;
}

FileStamp StampAt(const std::filesystem::path& path) { return StampAt(SystemFiles(), path); }

NodeDirectory::NodeDirectory(std::filesystem::path path, FileNotice notice, StoreFiles& files)
    : path_(std::move(path)), notice_(std::move(notice)), files_(files) {}

std::optional<std::string> NodeDirectory::FindFile(std::string_view name) const {
  const std::string wanted = AsciiLower(name);
  std::optional<std::string> found;
  bool exact = false;
  const int error = files_.ForEachName(path_, [&](const std::string& candidate) {
    if (AsciiLower(candidate) != wanted) return true;
    exact = candidate == name;
    if (exact || !found || candidate < *found) found = candidate;
    return !exact;
  });
  if (exact) return found;
  // A directory that cannot be listed would make every file look missing,
  // and its defaults would then replace the operator's files unseen.
  if (error) throw SystemError("list the files of", path_.string(), error);
  return found;
}

std::optional<std::string> NodeDirectory::ReadFile(std::string_view name,
                                                   std::size_t maxBytes) const {
  return ReadStampedFile(name, maxBytes).bytes;
}

FileContents NodeDirectory::ReadStampedFile(std::string_view name, std::size_t maxBytes) const {
  const auto found = FindFile(name);
  if (!found) return {std::nullopt, {}, ENOENT};
  return ReadFileAt(files_, path_ / *found, maxBytes);
}

FileStamp NodeDirectory::Stamp(std::string_view name) const {
  const auto found = FindFile(name);
  if (!found) return {};
  return StampAt(files_, path_ / *found);
}

std::filesystem::path NodeDirectory::RealPath(std::string_view name) const {
  return LinkTarget(files_, path_ / FindFile(name).value_or(AsciiLower(name)));
}

mode_t NodeDirectory::SharedMode(mode_t mode) const {
  // The owner must be able to read back what the door wrote.
  mode = (mode & 07777) | S_IRUSR | S_IWUSR;
  // The group may read and write every file of the door as it may the
  // store, whatever the umask, so one group of users can share them.
  const FileStatus store = files_.Status(RealPath(adStoreFileName));
  if (store.found()) {
    mode = (mode & ~static_cast<mode_t>(S_IRGRP | S_IWGRP)) | (store.mode & (S_IRGRP | S_IWGRP));
  }
  return mode;
}

mode_t NodeDirectory::ModeForSave(const std::filesystem::path& finalPath) const {
  // The others keep what they had; a new file is readable by all.
  const FileStatus old = files_.Status(finalPath);
  return SharedMode(old.found() ? old.mode : 0644);
}

// Writes the new file under a temporary name; returns its stamp.
FileStamp NodeDirectory::WriteTemporary(WritableFile& file, std::string_view bytes, mode_t mode,
                                        const std::string& what,
                                        const std::filesystem::path& temporary) const {
  if (const int error = file.Append(bytes)) throw SystemError("write", what, error);
  if (const int error = file.SetMode(mode)) throw SystemError("set permissions of", what, error);
  if (const int error = file.Sync()) throw SystemError("flush", what, error);
  // A rename keeps the file's identity, size and time.
  const FileStatus written = file.Status();
  if (!written.found()) throw SystemError("look at", temporary.string(), written.error);
  if (const int error = file.Close()) throw SystemError("close", what, error);
  return written.stamp;
}

FileStamp NodeDirectory::WriteFile(std::string_view name, std::string_view bytes,
                                   const std::function<void()>& beforeRename) const {
  const std::string target = FindFile(name).value_or(AsciiLower(name));
  const std::string what = (path_ / target).string();
  // A name that is a symbolic link (a store shared with other nodes) keeps
  // its link: the file it points to is the one replaced.
  const std::filesystem::path finalPath = LinkTarget(files_, path_ / target);
  // Renamed over a device or a FIFO, the door would replace what is not its
  // own; a new file is never larger than the door reads back.
  RequireRegularOrMissing(files_, "replace", path_ / target);
  if (bytes.size() > maxDataFileBytes) {
    throw DoorError("replace " + what + ": the new content is larger than " +
                    ByteSize(maxDataFileBytes) + ", more than the door reads back");
  }
  const std::filesystem::path finalDirectory = finalPath.parent_path();
  const mode_t mode = ModeForSave(finalPath);

  // Built piece by piece: GCC 12 warns falsely of overlap on "." + name + ".".
  std::string prefix = ".";
  prefix += finalPath.filename().string();
  prefix += '.';
  std::filesystem::path temporary;
  const Opened<WritableFile> created = files_.CreateTemporary(finalDirectory, prefix, temporary);
  // Through a link, the directory at fault is the one the link leads to.
  if (!created.file) {
    throw SystemError("create a temporary file in", finalDirectory.string() + " to replace " + what,
                      created.error);
  }
  FileStamp stamp;
  try {
    stamp = WriteTemporary(*created.file, bytes, mode, what, temporary);
    if (beforeRename) beforeRename();
    if (const int error = files_.Rename(temporary, finalPath)) {
      throw SystemError("replace", what, error);
    }
  } catch (...) {
    files_.Remove(temporary);
    throw;
  }
  // Some file systems (network and FUSE ones) cannot flush a directory at
  // all, and say so with EINVAL: there the rename is as lasting as it gets.
  if (const int error = files_.SyncDirectory(finalDirectory); error != 0 && error != EINVAL) {
    throw DirectoryNotFlushed(finalDirectory, what, error);
  }
  return stamp;
}

std::filesystem::path NodeDirectory::KeepBackup(std::string_view name, bool* added) const {
  const auto found = FindFile(name);
  if (!found)
    throw DoorError("keep a backup of " + (path_ / std::string(name)).string() +
                    ": the file is gone");
  if (added != nullptr) *added = false;
  const std::filesystem::path named = path_ / *found;
  RequireRegularOrMissing(files_, "keep a backup of", named);
  // The backup stays beside the file it keeps, where a link leads: on the
  // same file system, and where the other nodes' doors keep theirs.
  const std::filesystem::path original = LinkTarget(files_, named);
  const std::string base = original.filename().string();
  const std::filesystem::path directory = original.parent_path();
  // The newest backup is the one before the first free name; a start that
  // fails again on the same bytes adds no copy of them.
  std::optional<std::filesystem::path> newest;
  for (int number = 1;; ++number) {
    const std::filesystem::path backup = directory / BackupName(base, number);
    if (NameTaken(files_, backup)) {
      newest = backup;
      continue;
    }
    if (newest && SameBytes(files_, original, *newest)) return *newest;
    if (MakeBackup(files_, original, backup, named)) {
      if (added != nullptr) *added = true;
      return backup;
    }
    newest = backup;  // taken meanwhile by another door
  }
}

}  // namespace zelphoria
