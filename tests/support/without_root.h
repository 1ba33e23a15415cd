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
inline bool HoldsWithoutRoot(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  const pid_t child = ::fork();
  if (child == 0) {
    const bool dropped =
        ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace zelphoria::testing
