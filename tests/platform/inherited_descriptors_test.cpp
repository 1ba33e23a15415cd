// What the board left open: found at the start, closed all but what the
// run uses.

#include "platform/inherited_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

bool IsOpen(int descriptor) { return fcntl(descriptor, F_GETFD) >= 0; }

TEST(InheritedDescriptors, FindsWhatIsOpenAndClosesAllButWhatIsKept) {
  int first[2];
  int second[2];
  ASSERT_EQ(pipe2(first, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(second, O_CLOEXEC), 0);
  const std::vector<int> open = InheritedDescriptors::OpenAtStart().descriptors();
  for (const int descriptor : {first[0], first[1], second[0], second[1]}) {
    EXPECT_NE(std::find(open.begin(), open.end(), descriptor), open.end()) << descriptor;
  }
  EXPECT_TRUE(std::none_of(open.begin(), open.end(), [](int d) { return d <= 2; }));

  // Only these, not the test runner's own.
  InheritedDescriptors inherited({first[0], first[1], second[0]});
  inherited.CloseAllBut({first[1]});

  EXPECT_FALSE(IsOpen(first[0]));
  EXPECT_TRUE(IsOpen(first[1]));
  EXPECT_FALSE(IsOpen(second[0]));
  EXPECT_TRUE(IsOpen(second[1]));
  close(first[1]);
  close(second[1]);
}

TEST(DescriptorNamedBy, ReadsTheDescriptorOfAnFdPathOnly) {
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"/dev/fd/5", 5},
      {"/proc/self/fd/12", 12},
      {"/dev/fd/", std::nullopt},
      {"/dev/fd/5x", std::nullopt},
      {"/dev/ttyS0", std::nullopt},
      {"/dev/fd5", std::nullopt},
  };
  for (const auto& [path, descriptor] : cases)
    EXPECT_EQ(DescriptorNamedBy(path), descriptor) << path;
}

}  // namespace
}  // namespace zelphoria::testing
