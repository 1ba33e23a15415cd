#pragma once
// What the board left open when it started the door. Some boards close
// nothing: the door would hold the board's listening socket and the node's
// lock file for the whole run, and a restarted board could not take its
// port back. The door lets go of all of them but the caller's.

#include <optional>
#include <string_view>
#include <vector>

namespace zelphoria {

class InheritedDescriptors {
 public:
  InheritedDescriptors() = default;
  explicit InheritedDescriptors(std::vector<int> descriptors)
      : descriptors_(std::move(descriptors)) {}

  // The descriptors above 2 open now: taken first thing, before the door
  // opens any of its own.
  static InheritedDescriptors OpenAtStart();

  const std::vector<int>& descriptors() const { return descriptors_; }
  // Closes each of them but those in `keep`; once only.
  void CloseAllBut(const std::vector<int>& keep);

 private:
  std::vector<int> descriptors_;
};

// The descriptor a path such as /dev/fd/5 or /proc/self/fd/5 names, which
// the door opens again later; nullopt for any other path.
std::optional<int> DescriptorNamedBy(std::string_view path);

}  // namespace zelphoria
