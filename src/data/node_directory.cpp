#include "data/node_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <system_error>
#include <utility>

#include "data/ad_store_file.h"
#include "text/characters.h"
#include "text/door_error.h"
#include "text/unique_fd.h"

namespace zelphoria {
namespace {

void WriteAll(int fd, std::string_view bytes, const std::string& what) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw SystemError("write", what, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

DoorError LinksLoop(const std::filesystem::path& path) {
  return DoorError("follow " + path.string() +
                   ": its symbolic links lead round in a loop and never reach a file");
}

// The file that `path` names, through any symbolic links; `path` itself
// when it is none.
std::filesystem::path LinkTarget(const std::filesystem::path& path) {
  constexpr int maxLinks = 40;  // as the kernel allows
  std::error_code error;
  std::filesystem::path target = path;
  // Link by link, so that a link to a file not written yet (the shared
  // store before the first door ran) leads to that file, not to itself.
  int hop = 0;
  for (; std::filesystem::is_symlink(target, error); ++hop) {
    // Replacing the last link of a loop would quietly cut this node off
    // from the files the others share.
    if (hop == maxLinks) throw LinksLoop(path);
    const std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) return path;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  if (hop == 0) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, error);
  return error ? target : resolved;
}

FileStamp StampOfStat(const struct stat& status) {
  return {true,
          static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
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
DoorError NotRegular(const std::string& operation, const std::filesystem::path& path, mode_t mode) {
  std::error_code error;
  std::string what = "it is " + FileKind(mode);
  if (std::filesystem::is_symlink(path, error)) {
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (!error) what = "it leads to " + target.string() + ", " + FileKind(mode);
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
void RequireRegularOrMissing(const std::string& operation, const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (!S_ISREG(status.st_mode)) throw NotRegular(operation, path, status.st_mode);
  } else if (errno == ELOOP) {
    throw LinksLoop(path);
  }
}

// Opens a regular file for reading and fills `status`; -1 when it cannot be
// opened. Opening never waits (a FIFO without a writer, a terminal without
// a carrier), and what was opened is checked, not what the name showed a
// moment before.
UniqueFd OpenRegularFile(const std::filesystem::path& path, const std::string& operation,
                         struct stat& status) {
  RequireRegularOrMissing(operation, path);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return fd;
  if (::fstat(fd.get(), &status) != 0) throw SystemError(operation, path.string(), errno);
  if (!S_ISREG(status.st_mode)) throw NotRegular(operation, path, status.st_mode);
  return fd;
}

// Up to `limit` bytes; nullopt on a read error.
std::optional<std::string> ReadAtMost(int fd, std::size_t limit) {
  std::string bytes;
  char buffer[65536];
  while (bytes.size() <= limit) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// Whether two regular files hold the same bytes: the same file under two
// names, or equal contents. Only files the door could read are kept in a
// backup, so both fit in memory.
bool SameBytes(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  if (!S_ISREG(first.st_mode) || !S_ISREG(second.st_mode)) return false;
  if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
  if (first.st_size != second.st_size) return false;
  UniqueFd left(::open(a.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  UniqueFd right(::open(b.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!left.valid() || !right.valid()) return false;
  const auto size = static_cast<std::size_t>(first.st_size);
  const auto one = ReadAtMost(left.get(), size);
  const auto other = ReadAtMost(right.get(), size);
  return one && other && *one == *other;
}

bool NameTaken(const std::filesystem::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

std::string BackupName(const std::string& name, int number) {
  return name + ".bad" + (number == 1 ? "" : std::to_string(number));
}

// Copies the bytes into a new file of that name, never over an existing
// one: for a file system without hard links, or a file the door may read
// but not link. False when the name is taken meanwhile.
bool CopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::filesystem::path& named) {
  UniqueFd source(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  // The door cannot even read what it would keep: that is the fault to report.
  if (!source.valid()) throw SystemError("read", named.string(), errno);
  struct stat status {};
  if (::fstat(source.get(), &status) != 0) throw SystemError("read", named.string(), errno);
  const auto bytes = ReadAtMost(source.get(), static_cast<std::size_t>(status.st_size));
  if (!bytes) throw SystemError("read", named.string(), errno);
  UniqueFd copy(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0666));
  if (!copy.valid()) {
    if (errno == EEXIST) return false;
    throw SystemError("keep a backup of", named.string() + " as " + to.string(), errno);
  }
  const std::string what = "the backup " + to.string();
  WriteAll(copy.get(), *bytes, what);
  if (::fsync(copy.get()) != 0) throw SystemError("flush", what, errno);
  return true;
}

// A hard link keeps the bytes without a moment in which neither name holds
// them, and fails instead of overwriting an existing backup; where no link
// can be made, a copy. False when the name is taken meanwhile.
bool MakeBackup(const std::filesystem::path& original, const std::filesystem::path& backup,
                const std::filesystem::path& named) {
  if (::linkat(AT_FDCWD, original.c_str(), AT_FDCWD, backup.c_str(), 0) == 0) return true;
  if (errno == EEXIST) return false;
  return CopyToNewFile(original, backup, named);
}

}  // namespace

NodeDirectory::NodeDirectory(std::filesystem::path path, FileNotice notice)
    : path_(std::move(path)), notice_(std::move(notice)) {}

std::optional<std::string> NodeDirectory::FindFile(std::string_view name) const {
  const std::string wanted = AsciiLower(name);
  std::optional<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    const std::string candidate = entry.path().filename().string();
    if (AsciiLower(candidate) != wanted) continue;
    if (candidate == name) return candidate;
    if (!found || candidate < *found) found = candidate;
  }
  // A directory that cannot be listed would make every file look missing,
  // and its defaults would then replace the operator's files unseen.
  if (error) throw SystemError("list the files of", path_.string(), error.value());
  return found;
}

FileContents ReadFileAt(const std::filesystem::path& path, std::size_t maxBytes) {
  FileContents contents;
  struct stat status {};
  const UniqueFd fd = OpenRegularFile(path, "read", status);
  if (!fd.valid()) {
    contents.error = errno;
    // A file that is there but cannot be opened is still that version of it.
    contents.stamp = StampAt(path);
    return contents;
  }
  if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) throw TooLarge(path, maxBytes);
  contents.stamp = StampOfStat(status);
  auto bytes = ReadAtMost(fd.get(), maxBytes);
  if (!bytes) {
    contents.error = errno;
    return contents;
  }
  // Checked again as read: the file may grow meanwhile.
  if (bytes->size() > maxBytes) throw TooLarge(path, maxBytes);
  contents.bytes = std::move(*bytes);
  return contents;
}

FileStamp StampAt(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return StampOfStat(status);
}

std::optional<std::string> NodeDirectory::ReadFile(std::string_view name,
                                                   std::size_t maxBytes) const {
  return ReadStampedFile(name, maxBytes).bytes;
}

FileContents NodeDirectory::ReadStampedFile(std::string_view name, std::size_t maxBytes) const {
  const auto found = FindFile(name);
  if (!found) return {std::nullopt, {}, ENOENT};
  return ReadFileAt(path_ / *found, maxBytes);
}

FileStamp NodeDirectory::Stamp(std::string_view name) const {
  const auto found = FindFile(name);
  if (!found) return {};
  return StampAt(path_ / *found);
}

std::filesystem::path NodeDirectory::RealPath(std::string_view name) const {
  return LinkTarget(path_ / FindFile(name).value_or(AsciiLower(name)));
}

mode_t NodeDirectory::ModeForSave(const std::filesystem::path& finalPath) const {
  // The owner must be able to read back what the door wrote; the others
  // keep what they had (a new file is readable by all).
  struct stat old {};
  mode_t mode =
      ::stat(finalPath.c_str(), &old) == 0 ? ((old.st_mode & 07777) | S_IRUSR | S_IWUSR) : 0644;
  // The group may read and write every file of the door as it may the
  // store, whatever the umask, so one group of users can share them.
  struct stat store {};
  if (::stat(RealPath(adStoreFileName).c_str(), &store) == 0) {
    mode = (mode & ~static_cast<mode_t>(S_IRGRP | S_IWGRP)) | (store.st_mode & (S_IRGRP | S_IWGRP));
  }
  return mode;
}

FileStamp NodeDirectory::WriteFile(std::string_view name, std::string_view bytes,
                                   const std::function<void()>& beforeRename) const {
  const std::string target = FindFile(name).value_or(AsciiLower(name));
  const std::string what = (path_ / target).string();
  // A name that is a symbolic link (a store shared with other nodes) keeps
  // its link: the file it points to is the one replaced.
  const std::filesystem::path finalPath = LinkTarget(path_ / target);
  // Renamed over a device or a FIFO, the door would replace what is not its
  // own; a new file is never larger than the door reads back.
  RequireRegularOrMissing("replace", path_ / target);
  if (bytes.size() > maxDataFileBytes) {
    throw DoorError("replace " + what + ": the new content is larger than " +
                    ByteSize(maxDataFileBytes) + ", more than the door reads back");
  }
  const std::filesystem::path finalDirectory = finalPath.parent_path();
  std::string temporaryName = ".";
  temporaryName += finalPath.filename().string();
  temporaryName += ".XXXXXX";
  std::string temporary = (finalDirectory / temporaryName).string();
  const mode_t mode = ModeForSave(finalPath);

  FileStamp stamp;
  UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  // Through a link, the directory at fault is the one the link leads to.
  if (!fd.valid()) {
    throw SystemError("create a temporary file in", finalDirectory.string() + " to replace " + what,
                      errno);
  }
  try {
    WriteAll(fd.get(), bytes, what);
    if (::fchmod(fd.get(), mode) != 0) throw SystemError("set permissions of", what, errno);
    if (::fsync(fd.get()) != 0) throw SystemError("flush", what, errno);
    // A rename keeps the file's identity, size and time.
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0) throw SystemError("look at", temporary, errno);
    stamp = StampOfStat(written);
    if (::close(fd.Release()) != 0) throw SystemError("close", what, errno);
    if (beforeRename) beforeRename();
    if (::rename(temporary.c_str(), finalPath.c_str()) != 0) {
      throw SystemError("replace", what, errno);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename is durable once the directory itself is flushed.
  UniqueFd directory(::open(finalDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.valid()) ::fsync(directory.get());
  return stamp;
}

std::filesystem::path NodeDirectory::KeepBackup(std::string_view name) const {
  const auto found = FindFile(name);
  if (!found)
    throw DoorError("keep a backup of " + (path_ / std::string(name)).string() +
                    ": the file is gone");
  const std::filesystem::path named = path_ / *found;
  RequireRegularOrMissing("keep a backup of", named);
  // The backup stays beside the file it keeps, where a link leads: on the
  // same file system, and where the other nodes' doors keep theirs.
  const std::filesystem::path original = LinkTarget(named);
  const std::string base = original.filename().string();
  const std::filesystem::path directory = original.parent_path();
  // The newest backup is the one before the first free name; a start that
  // fails again on the same bytes adds no copy of them.
  std::optional<std::filesystem::path> newest;
  for (int number = 1;; ++number) {
    const std::filesystem::path backup = directory / BackupName(base, number);
    if (NameTaken(backup)) {
      newest = backup;
      continue;
    }
    if (newest && SameBytes(original, *newest)) return *newest;
    if (MakeBackup(original, backup, named)) return backup;
    newest = backup;  // taken meanwhile by another door
  }
}

}  // namespace zelphoria
