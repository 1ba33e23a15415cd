#include "data/node_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "door_error.h"

namespace zelphoria {
namespace {

// ASCII only: file names are compared byte for byte, never through a locale.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& byte : lower) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return lower;
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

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

// The file that `path` names, through any symbolic links; `path` itself
// when it is none.
std::filesystem::path LinkTarget(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  return error ? path : resolved;
}

FileStamp StampOfStat(const struct stat& status) {
  return {true,
          static_cast<std::uint64_t>(status.st_dev),
          static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::int64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec),
          static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace

NodeDirectory::NodeDirectory(std::filesystem::path path) : path_(std::move(path)) {}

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

FileContents ReadFileAt(const std::filesystem::path& path) {
  FileContents contents;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    contents.error = errno;
    return contents;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    contents.error = errno;
    return contents;
  }
  contents.stamp = StampOfStat(status);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      contents.error = errno;
      return contents;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  contents.bytes = std::move(bytes);
  return contents;
}

FileStamp StampAt(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  return StampOfStat(status);
}

std::optional<std::string> NodeDirectory::ReadFile(std::string_view name) const {
  return ReadStampedFile(name).bytes;
}

FileContents NodeDirectory::ReadStampedFile(std::string_view name) const {
  const auto found = FindFile(name);
  if (!found) return {std::nullopt, {}, ENOENT};
  return ReadFileAt(path_ / *found);
}

FileStamp NodeDirectory::Stamp(std::string_view name) const {
  const auto found = FindFile(name);
  if (!found) return {};
  return StampAt(path_ / *found);
}

std::filesystem::path NodeDirectory::RealPath(std::string_view name) const {
  return LinkTarget(path_ / FindFile(name).value_or(AsciiLower(name)));
}

FileStamp NodeDirectory::WriteFile(std::string_view name, std::string_view bytes) const {
  const std::string target = FindFile(name).value_or(AsciiLower(name));
  const std::string what = (path_ / target).string();
  // A name that is a symbolic link (a store shared with other nodes) keeps
  // its link: the file it points to is the one replaced.
  const std::filesystem::path finalPath = LinkTarget(path_ / target);
  const std::filesystem::path finalDirectory = finalPath.parent_path();
  std::string temporaryName = ".";
  temporaryName += finalPath.filename().string();
  temporaryName += ".XXXXXX";
  std::string temporary = (finalDirectory / temporaryName).string();

  FileStamp stamp;
  Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) throw SystemError("create a temporary file for", what, errno);
  try {
    WriteAll(fd.get(), bytes, what);
    // A replaced file keeps its permissions, except that the door must be
    // able to read back what it wrote; a new one is readable by all.
    struct stat old {};
    const mode_t mode =
        ::stat(finalPath.c_str(), &old) == 0 ? ((old.st_mode & 07777) | S_IRUSR | S_IWUSR) : 0644;
    if (::fchmod(fd.get(), mode) != 0) throw SystemError("set permissions of", what, errno);
    if (::fsync(fd.get()) != 0) throw SystemError("flush", what, errno);
    // A rename keeps the file's identity, size and time.
    struct stat written {};
    if (::fstat(fd.get(), &written) != 0) throw SystemError("look at", temporary, errno);
    stamp = StampOfStat(written);
    if (::close(fd.release()) != 0) throw SystemError("close", what, errno);
    if (::rename(temporary.c_str(), finalPath.c_str()) != 0) {
      throw SystemError("replace", what, errno);
    }
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  // The rename is durable once the directory itself is flushed.
  Descriptor directory(::open(finalDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return stamp;
}

std::string NodeDirectory::KeepBackup(std::string_view name) const {
  const auto found = FindFile(name);
  if (!found)
    throw DoorError("keep a backup of " + (path_ / std::string(name)).string() +
                    ": the file is gone");
  const std::filesystem::path original = path_ / *found;
  for (int number = 1;; ++number) {
    const std::string backup = *found + ".bad" + (number == 1 ? "" : std::to_string(number));
    // A hard link keeps the bytes without a moment in which neither name
    // holds them, and fails instead of overwriting an existing backup.
    // Through a symbolic link the backup links to the file itself, whose
    // bytes a later save replaces, not to the link.
    if (::linkat(AT_FDCWD, original.c_str(), AT_FDCWD, (path_ / backup).c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
      return backup;
    }
    if (errno == EEXIST) continue;
    throw SystemError("keep a backup of", original.string() + " as " + backup, errno);
  }
}

}  // namespace zelphoria
