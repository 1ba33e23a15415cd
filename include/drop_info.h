#pragma once

#include <string>

namespace zelphoria {

// Who the caller is, read once from DORINFO1.DEF.
struct DropInfo {
  std::string userName;    // caller's first name, one blank, last name
  std::string sysopName;   // operator's first name, one blank, last name
  std::string portName;    // "COM0", "COM1", "COM2", ... as read
  std::string baudText;    // "2400 BAUD", ... as read
  bool localMode = false;  // portName is exactly "COM0"
  bool isSysop = false;    // userName equals sysopName exactly
  bool slowBaud = false;   // baudText is exactly "2400 BAUD"
};

}  // namespace zelphoria
