#pragma once
// A file system in memory for the store: regular files in directories,
// without links, and the faults a real disk is slow to show on demand: a
// full disk, a failed flush of a file or of a directory, a lock held by
// another program.

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/store_files.h"

namespace zelphoria::testing {

class MemoryStoreFiles : public StoreFiles {
 public:
  // What a write may still add before the disk is full (ENOSPC).
  std::size_t freeBytes = std::numeric_limits<std::size_t>::max();
  int fileSyncError = 0;       // every flush of a file fails with it
  int directorySyncError = 0;  // every flush of a directory fails with it
  // Another program holds every lock; the holder may be unknown.
  bool lockHeldElsewhere = false;
  std::optional<LockHolder> holder;
  int waitsForLock = 0;
  // How often each file was opened for reading.
  std::map<std::filesystem::path, int> opensForReading;
  // Another program's turn in the middle of a save: called each time a
  // temporary file has been made, before anything is written to it.
  std::function<void()> afterTemporaryMade;

  MemoryStoreFiles();
  ~MemoryStoreFiles() override;

  void AddDirectory(const std::filesystem::path& path);
  void Write(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644);
  std::optional<std::string> Read(const std::filesystem::path& path) const;
  // The names of `directory`, in byte order.
  std::vector<std::string> Names(const std::filesystem::path& directory) const;

  int ForEachName(const std::filesystem::path& directory,
                  const std::function<bool(const std::string&)>& each) override;
  FileStatus Status(const std::filesystem::path& path) override;
  FileStatus LinkStatus(const std::filesystem::path& path) override;
  std::optional<std::filesystem::path> ReadLink(const std::filesystem::path&) override;
  std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) override;
  Opened<ReadableFile> OpenForReading(const std::filesystem::path& path) override;
  Opened<WritableFile> CreateTemporary(const std::filesystem::path& directory,
                                       const std::string& prefix,
                                       std::filesystem::path& created) override;
  Opened<WritableFile> CreateNew(const std::filesystem::path& path, mode_t mode) override;
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int Remove(const std::filesystem::path& path) override;
  int Link(const std::filesystem::path& existing, const std::filesystem::path& name) override;
  int SyncDirectory(const std::filesystem::path& directory) override;
  Opened<LockFile> OpenLockFile(const std::filesystem::path& path, bool create) override;
  uid_t User() override;

  static constexpr uid_t owner = 1000;

 private:
  struct Node;
  using NodePtr = std::shared_ptr<Node>;
  class Reader;
  class Writer;
  class Lock;

  static FileStatus StatusOf(const Node& node);
  bool Exists(const std::filesystem::path& path) const;
  NodePtr NewNode(std::string bytes, mode_t mode);

  std::map<std::filesystem::path, NodePtr> files_;
  std::set<std::filesystem::path> directories_;
  std::set<std::uint64_t> locked_;
  std::uint64_t inodes_ = 1;  // 1 is every directory's
  std::int64_t clock_ = 0;
  int temporaries_ = 0;
};

}  // namespace zelphoria::testing
