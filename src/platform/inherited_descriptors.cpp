#include "platform/inherited_descriptors.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

namespace zelphoria {
namespace {

constexpr int firstInherited = 3;  // after standard input, output and error

std::optional<int> DescriptorNumber(std::string_view digits) {
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return number;
}

}  // namespace

InheritedDescriptors InheritedDescriptors::OpenAtStart() {
  std::vector<int> open;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return InheritedDescriptors();  // no /proc: nothing is known to close
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const auto number = DescriptorNumber(entry->d_name);
    if (number && *number >= firstInherited && *number != own) open.push_back(*number);
  }
  ::closedir(listing);
  std::sort(open.begin(), open.end());
  return InheritedDescriptors(std::move(open));
}

void InheritedDescriptors::CloseAllBut(const std::vector<int>& keep) {
  for (const int descriptor : descriptors_) {
    if (std::find(keep.begin(), keep.end(), descriptor) == keep.end()) ::close(descriptor);
  }
  descriptors_.clear();
}

std::optional<int> DescriptorNamedBy(std::string_view path) {
  for (const std::string_view directory : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.substr(0, directory.size()) == directory) {
      return DescriptorNumber(path.substr(directory.size()));
    }
  }
  return std::nullopt;
}

}  // namespace zelphoria
