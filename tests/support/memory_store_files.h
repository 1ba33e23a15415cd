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

  void AddDirectory(const std::filesystem::path& path) { directories_.insert(path); }
  void Write(const std::filesystem::path& path, std::string_view bytes, mode_t mode = 0644) {
    AddDirectory(path.parent_path());
    files_[path] = NewNode(std::string(bytes), mode);
  }
  std::optional<std::string> Read(const std::filesystem::path& path) const {
    const auto found = files_.find(path);
    if (found == files_.end()) return std::nullopt;
    return found->second->bytes;
  }
  // The names of `directory`, in byte order.
  std::vector<std::string> Names(const std::filesystem::path& directory) const {
    std::vector<std::string> names;
    for (const auto& [path, node] : files_) {
      if (path.parent_path() == directory) names.push_back(path.filename().string());
    }
    return names;
  }

  int ForEachName(const std::filesystem::path& directory,
                  const std::function<bool(const std::string&)>& each) override {
    if (!directories_.count(directory)) return ENOENT;
    for (const std::string& name : Names(directory)) {
      if (!each(name)) break;
    }
    return 0;
  }
  FileStatus Status(const std::filesystem::path& path) override {
    if (directories_.count(path)) return {0, S_IFDIR | 0755, owner, {true, 1, 1, 0, 0, 0}};
    const auto found = files_.find(path);
    if (found == files_.end()) return {ENOENT, 0, 0, {}};
    return StatusOf(*found->second);
  }
  FileStatus LinkStatus(const std::filesystem::path& path) override { return Status(path); }
  std::optional<std::filesystem::path> ReadLink(const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> Canonical(const std::filesystem::path& path) override {
    return path.lexically_normal();
  }
  Opened<ReadableFile> OpenForReading(const std::filesystem::path& path) override {
    ++opensForReading[path];
    const auto found = files_.find(path);
    if (found == files_.end()) return {nullptr, ENOENT};
    return {std::make_unique<Reader>(found->second), 0};
  }
  Opened<WritableFile> CreateTemporary(const std::filesystem::path& directory,
                                       const std::string& prefix,
                                       std::filesystem::path& created) override {
    created = directory / (prefix + std::to_string(++temporaries_));
    return CreateNew(created, 0600);
  }
  Opened<WritableFile> CreateNew(const std::filesystem::path& path, mode_t mode) override {
    if (!directories_.count(path.parent_path())) return {nullptr, ENOENT};
    if (Exists(path)) return {nullptr, EEXIST};
    auto node = NewNode("", mode);
    files_[path] = node;
    return {std::make_unique<Writer>(*this, node), 0};
  }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    const auto found = files_.find(from);
    if (found == files_.end()) return ENOENT;
    auto node = found->second;
    files_.erase(found);
    files_[to] = node;
    return 0;
  }
  int Remove(const std::filesystem::path& path) override { return files_.erase(path) ? 0 : ENOENT; }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& name) override {
    const auto found = files_.find(existing);
    if (found == files_.end()) return ENOENT;
    if (Exists(name)) return EEXIST;
    files_[name] = found->second;
    return 0;
  }
  int SyncDirectory(const std::filesystem::path& directory) override {
    if (!directories_.count(directory)) return ENOENT;
    return directorySyncError;
  }
  Opened<LockFile> OpenLockFile(const std::filesystem::path& path, bool create) override {
    if (create) {
      Opened<WritableFile> made = CreateNew(path, 0600);
      if (!made.file) return {nullptr, made.error};
    }
    const auto found = files_.find(path);
    if (found == files_.end()) return {nullptr, ENOENT};
    return {std::make_unique<Lock>(*this, found->second), 0};
  }
  uid_t User() override { return owner; }

  static constexpr uid_t owner = 1000;

 private:
  struct Node {
    std::string bytes;
    mode_t mode = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
  };
  using NodePtr = std::shared_ptr<Node>;

  class Reader : public ReadableFile {
   public:
    explicit Reader(NodePtr node) : node_(std::move(node)) {}
    FileStatus Status() override { return StatusOf(*node_); }
    int Read(std::size_t, std::string& bytes) override {
      bytes += node_->bytes;
      return 0;
    }

   private:
    NodePtr node_;
  };

  class Writer : public WritableFile {
   public:
    Writer(MemoryStoreFiles& files, NodePtr node) : files_(files), node_(std::move(node)) {}
    int Append(std::string_view bytes) override {
      if (bytes.size() > files_.freeBytes) return ENOSPC;
      files_.freeBytes -= bytes.size();
      node_->bytes += bytes;
      node_->modified = ++files_.clock_;
      return 0;
    }
    int SetMode(mode_t mode) override {
      node_->mode = mode;
      return 0;
    }
    int Sync() override { return files_.fileSyncError; }
    FileStatus Status() override { return StatusOf(*node_); }
    int Close() override { return 0; }

   private:
    MemoryStoreFiles& files_;
    NodePtr node_;
  };

  class Lock : public LockFile {
   public:
    Lock(MemoryStoreFiles& files, NodePtr node) : files_(files), node_(std::move(node)) {}
    ~Lock() override {
      if (taken_) files_.locked_.erase(node_->inode);
    }
    FileStatus Status() override { return StatusOf(*node_); }
    int SetMode(mode_t mode) override {
      node_->mode = mode;
      return 0;
    }
    LockAttempt TryLock() override {
      if (files_.lockHeldElsewhere || files_.locked_.count(node_->inode)) return {};
      files_.locked_.insert(node_->inode);
      taken_ = true;
      return {true, 0};
    }
    LockAttempt WaitForLock() override {
      ++files_.waitsForLock;
      return TryLock();
    }
    std::optional<LockHolder> Holder() override { return files_.holder; }

   private:
    MemoryStoreFiles& files_;
    NodePtr node_;
    bool taken_ = false;
  };

  static FileStatus StatusOf(const Node& node) {
    return {0,
            static_cast<mode_t>(S_IFREG | node.mode),
            owner,
            {true, 1, node.inode, static_cast<std::int64_t>(node.bytes.size()), node.modified, 0}};
  }
  bool Exists(const std::filesystem::path& path) const {
    return files_.count(path) || directories_.count(path);
  }
  NodePtr NewNode(std::string bytes, mode_t mode) {
    return std::make_shared<Node>(Node{std::move(bytes), mode, ++inodes_, ++clock_});
  }

  std::map<std::filesystem::path, NodePtr> files_;
  std::set<std::filesystem::path> directories_;
  std::set<std::uint64_t> locked_;
  std::uint64_t inodes_ = 1;  // 1 is every directory's
  std::int64_t clock_ = 0;
  int temporaries_ = 0;
};

}  // namespace zelphoria::testing
