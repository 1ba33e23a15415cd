#pragma once

#include <optional>
#include <string>

namespace zelphoria {

// Who the caller is, read once from the board's drop file.
struct DropInfo {
  std::string userName;    // the caller's name: the author of the caller's ads
  std::string sysopName;   // the operator's name where the drop file gives it, else ""
  std::string portName;    // "COM0", "COM1", "COM2", ... as read
  std::string baudText;    // "2400 BAUD", "2400", ... as read
  bool localMode = false;  // portName is exactly "COM0"
  bool isSysop = false;    // the caller's name equals sysopName exactly, or the level says so
  bool slowBaud = false;   // the drop file gives exactly 2400 bit/s
  // The caller's security level, when the drop file gives a number.
  std::optional<long long> securityLevel = {};
  // The caller's minutes left; none when the board sets no limit.
  std::optional<int> minutesLeft = {};
  // The descriptor of a socket the board hands the caller over on.
  std::optional<int> callerSocket = {};
  // The node the drop file names (DOOR32.SYS line 11, DOOR.SYS line 4,
  // the x of DORINFOx.DEF), for the sysop's log.
  std::optional<int> nodeNumber = {};
  bool noAnsi = false;  // the drop file says the caller's terminal has no ANSI
};

}  // namespace zelphoria
