#pragma once
// The node directory the door runs in, where its data files live. Only the
// door's fixed file names are ever passed in; names are matched without
// regard to letter case.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelphoria {

class NodeDirectory {
 public:
  explicit NodeDirectory(std::filesystem::path path);

  const std::filesystem::path& path() const { return path_; }

  // The name on disk that answers for `name`: the exact name when present,
  // else the first name in byte order that equals it without regard to case.
  std::optional<std::string> FindFile(std::string_view name) const;
  // The whole file, byte for byte; nullopt when it cannot be opened.
  std::optional<std::string> ReadFile(std::string_view name) const;
  // Replaces the file whole (under the name it already has, else the
  // lower-case name): a temporary file in the same directory, flushed to
  // disk, renamed over the old one. On failure the old file is untouched,
  // the temporary file removed, and DoorError names the file and the reason.
  void WriteFile(std::string_view name, std::string_view bytes) const;
  // Keeps the existing file under the first free backup name (name.bad,
  // name.bad2, ...), never overwriting a backup; returns the backup's name.
  std::string KeepBackup(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace zelphoria
