#include "platform/inherited_descriptors.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/text_fields.h"

namespace zelphoria {
namespace {

constexpr int firstInherited = 3;  // after standard input, output and error

}  // namespace

InheritedDescriptors InheritedDescriptors::OpenAtStart() {
  std::vector<int> open;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return InheritedDescriptors();  // no /proc: nothing is known to close
  const int own = ::dirfd(listing);
  while (const dirent* entry = ::readdir(listing)) {
    const auto number = ExactNumber<int>(entry->d_name);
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
      return ExactNumber<int>(path.substr(directory.size()));
    }
  }
  return std::nullopt;
}

}  // namespace zelphoria
