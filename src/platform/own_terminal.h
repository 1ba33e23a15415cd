#pragma once
// A board that hands the caller over on the door's own terminal: the
// caller's connection is the door's standard input and output (a
// pseudo-terminal), and the port's device names that same terminal. Then
// the terminal is the caller's line and nothing else: no console is painted
// over the caller's stream and no keyboard reads the caller's keys.

#include <string>

#include "platform/host_settings.h"

namespace zelphoria {

// Whether `path` names the terminal open on `fd`: the same device, or
// /dev/tty while that terminal is the process's controlling terminal.
// Devices are compared, not names, so /dev/stdout, /proc/self/fd/1 and the
// terminal's own /dev/pts path all count.
bool NamesTerminalOn(const std::string& path, int fd);

// Whether the device of COM1 or COM2 is the terminal on `fd`.
bool CallerLineIsTerminalOn(const HostSettings& settings, int fd);

}  // namespace zelphoria
