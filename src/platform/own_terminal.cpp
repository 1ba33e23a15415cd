/*
 * Decides whether a configured port is the terminal already open on a descriptor. The check for
 * the caller's line asks this of both COM devices, and one match is enough.
 */
#include "platform/own_terminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace zelphoria {

namespace {

// /dev/tty: whichever terminal controls the process.
constexpr unsigned controllingTerminalMajor = 5;
constexpr unsigned controllingTerminalMinor = 0;

bool IsControllingTerminalDevice(const struct stat& device) {
  return major(device.st_rdev) == controllingTerminalMajor &&
         minor(device.st_rdev) == controllingTerminalMinor;
}

}  // namespace

bool NamesTerminalOn(const std::string& path, int fd) {
  struct stat terminal {};
  struct stat named {};
  // A path that is missing or cannot be read counts as no match, not as an error.
  if (!isatty(fd) || fstat(fd, &terminal) != 0 || stat(path.c_str(), &named) != 0) return false;
  if (!S_ISCHR(terminal.st_mode) || !S_ISCHR(named.st_mode)) return false;
  if (named.st_rdev == terminal.st_rdev) return true;
  // /dev/tty carries its own number, 5:0, so the comparison above misses it. It means this
  // terminal when the terminal's session is the process's own.
  return IsControllingTerminalDevice(named) && tcgetsid(fd) == getsid(0);
}

bool CallerLineIsTerminalOn(const HostSettings& settings, int fd) {
  return NamesTerminalOn(settings.com1Device, fd) || NamesTerminalOn(settings.com2Device, fd);
}

}  // namespace zelphoria
