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
              const std::function<int(FakeDoor&, int)>& run);
  ~ForkedDoors();
  ForkedDoors(const ForkedDoors&) = delete;
  ForkedDoors& operator=(const ForkedDoors&) = delete;

  // Waits for every door's report; the sum of what they counted.
  int TotalMade();

 private:
  int reports_[2] = {-1, -1};
  std::vector<pid_t> children_;
};

}  // namespace zelphoria::testing
