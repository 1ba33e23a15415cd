#pragma once
// A fresh, empty directory for one test, removed with everything in it when
// the test ends. Files are written and read back as raw bytes.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace zelphoria::testing {

// A file's bytes exactly as stored; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void Write(const std::string& name, std::string_view bytes) const;

  std::string Read(const std::string& name) const;

  bool Exists(const std::string& name) const { return std::filesystem::exists(path_ / name); }

  // The names in the directory, in byte order.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path path_;
};

}  // namespace zelphoria::testing
