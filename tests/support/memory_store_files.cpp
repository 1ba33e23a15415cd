#include "memory_store_files.h"

namespace zelphoria::testing {

struct MemoryStoreFiles::Node {
  std::string bytes;
  mode_t mode = 0;
  std::uint64_t inode = 0;
  std::int64_t modified = 0;
};

class MemoryStoreFiles::Reader : public ReadableFile {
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

class MemoryStoreFiles::Writer : public WritableFile {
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

class MemoryStoreFiles::Lock : public LockFile {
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

MemoryStoreFiles::MemoryStoreFiles() = default;
MemoryStoreFiles::~MemoryStoreFiles() = default;

void MemoryStoreFiles::AddDirectory(const std::filesystem::path& path) {
  directories_.insert(path);
}

void MemoryStoreFiles::Write(const std::filesystem::path& path, std::string_view bytes,
                             mode_t mode) {
  AddDirectory(path.parent_path());
  files_[path] = NewNode(std::string(bytes), mode);
}

std::optional<std::string> MemoryStoreFiles::Read(const std::filesystem::path& path) const {
  const auto found = files_.find(path);
  if (found == files_.end()) return std::nullopt;
  return found->second->bytes;
}

std::vector<std::string> MemoryStoreFiles::Names(const std::filesystem::path& directory) const {
  std::vector<std::string> names;
  for (const auto& [path, node] : files_) {
    if (path.parent_path() == directory) names.push_back(path.filename().string());
  }
  return names;
}

int MemoryStoreFiles::ForEachName(const std::filesystem::path& directory,
                                  const std::function<bool(const std::string&)>& each) {
  if (!directories_.count(directory)) return ENOENT;
  for (const std::string& name : Names(directory)) {
    if (!each(name)) break;
  }
  return 0;
}

FileStatus MemoryStoreFiles::Status(const std::filesystem::path& path) {
  if (directories_.count(path)) return {0, S_IFDIR | 0755, owner, {true, 1, 1, 0, 0, 0}};
  const auto found = files_.find(path);
  if (found == files_.end()) return {ENOENT, 0, 0, {}};
  return StatusOf(*found->second);
}

FileStatus MemoryStoreFiles::LinkStatus(const std::filesystem::path& path) { return Status(path); }

std::optional<std::filesystem::path> MemoryStoreFiles::ReadLink(const std::filesystem::path&) {
  return std::nullopt;
}

std::optional<std::filesystem::path> MemoryStoreFiles::Canonical(
    const std::filesystem::path& path) {
  return path.lexically_normal();
}

Opened<ReadableFile> MemoryStoreFiles::OpenForReading(const std::filesystem::path& path) {
  ++opensForReading[path];
  const auto found = files_.find(path);
  if (found == files_.end()) return {nullptr, ENOENT};
  return {std::make_unique<Reader>(found->second), 0};
}

Opened<WritableFile> MemoryStoreFiles::CreateTemporary(const std::filesystem::path& directory,
                                                       const std::string& prefix,
                                                       std::filesystem::path& created) {
  created = directory / (prefix + std::to_string(++temporaries_));
  Opened<WritableFile> made = CreateNew(created, 0600);
  if (made.file && afterTemporaryMade) afterTemporaryMade();
  return made;
}

Opened<WritableFile> MemoryStoreFiles::CreateNew(const std::filesystem::path& path, mode_t mode) {
  if (!directories_.count(path.parent_path())) return {nullptr, ENOENT};
  if (Exists(path)) return {nullptr, EEXIST};
  auto node = NewNode("", mode);
  files_[path] = node;
  return {std::make_unique<Writer>(*this, node), 0};
}

int MemoryStoreFiles::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  const auto found = files_.find(from);
  if (found == files_.end()) return ENOENT;
  auto node = found->second;
  files_.erase(found);
  files_[to] = node;
  return 0;
}

int MemoryStoreFiles::Remove(const std::filesystem::path& path) {
  return files_.erase(path) ? 0 : ENOENT;
}

int MemoryStoreFiles::Link(const std::filesystem::path& existing,
                           const std::filesystem::path& name) {
  const auto found = files_.find(existing);
  if (found == files_.end()) return ENOENT;
  if (Exists(name)) return EEXIST;
  files_[name] = found->second;
  return 0;
}

int MemoryStoreFiles::SyncDirectory(const std::filesystem::path& directory) {
  if (!directories_.count(directory)) return ENOENT;
  return directorySyncError;
}

Opened<LockFile> MemoryStoreFiles::OpenLockFile(const std::filesystem::path& path, bool create) {
  if (create) {
    Opened<WritableFile> made = CreateNew(path, 0600);
    if (!made.file) return {nullptr, made.error};
  }
  const auto found = files_.find(path);
  if (found == files_.end()) return {nullptr, ENOENT};
  return {std::make_unique<Lock>(*this, found->second), 0};
}

uid_t MemoryStoreFiles::User() { return owner; }

FileStatus MemoryStoreFiles::StatusOf(const Node& node) {
  return {0,
          static_cast<mode_t>(S_IFREG | node.mode),
          owner,
          {true, 1, node.inode, static_cast<std::int64_t>(node.bytes.size()), node.modified, 0}};
}

bool MemoryStoreFiles::Exists(const std::filesystem::path& path) const {
  return files_.count(path) || directories_.count(path);
}

MemoryStoreFiles::NodePtr MemoryStoreFiles::NewNode(std::string bytes, mode_t mode) {
  return std::make_shared<Node>(Node{std::move(bytes), mode, ++inodes_, ++clock_});
}

}  // namespace zelphoria::testing
