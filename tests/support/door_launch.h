#pragma once
// Starting the built door as a board starts it: a child in a session of its
// own, in the node directory, with a terminal as its standard input and
// output (its controlling terminal when it is one).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace zelphoria::testing {

// This process's environment without the door's settings, the colour
// choice of whoever runs the tests and the variables `extra` sets, then
// `extra` (a variable given twice is read differently by each shell). A
// traced door runs without
// LeakSanitizer, which cannot work under a tracer (a sanitized build; other
// builds ignore the variable), whether or not ASAN_OPTIONS was set.
std::vector<std::string> DoorEnvironment(const std::vector<std::string>& extra,
                                         bool traced = false);

struct DoorLaunch {
  std::vector<std::string> command;  // a tracer's words, if any, then the door
  std::vector<std::string> environment;
  std::string directory;               // the node directory
  std::string terminal;                // standard input and output
  int errorOutput = -1;                // standard error; -1: the terminal as well
  std::function<void()> inChild = {};  // right before the door starts: limits, identity
};

// The child's process id, or -1 when it could not be started.
pid_t LaunchDoor(DoorLaunch launch);

}  // namespace zelphoria::testing
