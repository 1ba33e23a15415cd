#pragma once
// Failures that end the run. Each unwinds to the entry, which restores the
// port and the terminal before it returns.

#include <stdexcept>
#include <string>

namespace zelphoria {

// A failure that is not handled anywhere: the entry shows `what()` as the
// error report on the console and ends with a non-zero status. The text
// names the operation, the device or file, and the system's reason.
class DoorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The caller's line hung up. What the caller sent before may still be
// read: the channel decides when the run ends.
class LineHungUp : public DoorError {
 public:
  using DoorError::DoorError;
};

// The board the door was to connect to refused the connection, or could
// not be reached: the run ends with a status of its own, for the board's
// log.
class ConnectionUnavailable : public DoorError {
 public:
  using DoorError::DoorError;
};

// Builds a DoorError from errno: "<operation> <object>: <strerror(err)>".
DoorError SystemError(const std::string& operation, const std::string& object, int err);

// An orderly end of the run from inside a wait (the idle limit, a signal):
// nothing more is shown or written; the entry ends with `exitStatus`. Quit
// and the drop-file message end the run by returning.
struct EndOfRun {
  int exitStatus = 0;
};

}  // namespace zelphoria
