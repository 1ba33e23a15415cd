#pragma once
// Root ignores permission bits, so a test of a directory the door may not
// read or write runs its check as nobody when the tests run as root.

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zelphoria::testing {

// Runs `check` as a user for whom permission bits count: this process when
// it is not root, else a child running as nobody. True when it held.
bool HoldsWithoutRoot(const std::function<bool()>& check);

}  // namespace zelphoria::testing
