#pragma once
// Doors of their own processes on one node directory, for tests of what
// several doors do at once: each child runs a door on the fake host and
// reports how many of its changes it was told were made.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "fake_host.h"
#include "full_store.h"

namespace zelphoria::testing {

class ForkedDoors {
 public:
  // Starts `doors` children; child d loads the tables of `node` as the
  // start-up does and returns what `run(door, d)` counts.
  ForkedDoors(const std::filesystem::path& node, int doors,
              const std::function<int(FakeDoor&, int)>& run) {
    if (::pipe(reports_) != 0) ADD_FAILURE() << "no pipe for the doors' reports";
    for (int d = 0; d < doors; ++d) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::close(reports_[0]);
        FakeDoor door(node);
        bench::LoadTables(door.context, door.files);
        const int made = run(door, d);
        ::_exit(::write(reports_[1], &made, sizeof made) == sizeof made ? 0 : 1);
      }
      children_.push_back(child);
    }
    ::close(reports_[1]);
  }
  ~ForkedDoors() {
    for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
    ::close(reports_[0]);
  }
  ForkedDoors(const ForkedDoors&) = delete;
  ForkedDoors& operator=(const ForkedDoors&) = delete;

  // Waits for every door's report; the sum of what they counted.
  int TotalMade() {
    int made = 0;
    for (std::size_t d = 0; d < children_.size(); ++d) {
      int one = 0;
      if (::read(reports_[0], &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
        ADD_FAILURE() << "a door did not report";
      }
      made += one;
    }
    return made;
  }

 private:
  int reports_[2] = {-1, -1};
  std::vector<pid_t> children_;
};

}  // namespace zelphoria::testing
