#pragma once
// What a board leaves for the door, as tests write it: the drop files
// DORINFO1.DEF, DOOR32.SYS and DOOR.SYS, and today's date in the form the
// door stamps on an ad.

#include <time.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelphoria::testing {

// Today as the door writes it into an ad.
std::string TodayAsDoorWritesIt();

// The lines of a drop file the door reads; the sysop's last name is Sysop.
struct DropFileFields {
  std::string boardName = "Test BBS";
  std::string sysopFirst = "Sam";
  std::string port = "COM1";
  std::string speedLine = "19200 BAUD,N,8,1";
  std::string callerFirst = "Joe";
  std::string callerLast = "Caller";
  std::string lineEnd = "\r\n";
  std::string sysopLast = "Sysop";
  std::string securityLevel = "30";
  std::string minutesLeft = "45";
  std::string graphics = "1";  // line 10: 0 none, 1 or 2 ANSI
};

// A DORINFO1.DEF as a board writes it; the town is the same in every test.
std::string DropFile(const DropFileFields& fields);

// A standard one: the caller Joe Caller, not the sysop, at 19200 bits per
// second on `port`.
std::string DropFile(std::string_view port, std::string_view callerFirst = "Joe",
                     std::string_view callerLast = "Caller");

// The start-up and drop-file tests' drop file, with the fields they vary
// open to change: MARY CALLER on a board whose sysop is John Sysop.
std::string DropFileFor(std::string boardName, std::string port, std::string speedLine,
                        std::string callerFirst = "MARY", std::string callerLast = "CALLER",
                        std::string lineEnd = "\r\n");

// MARY CALLER on Zelph BBS, at `speed` on `port`.
std::string StandardDropFile(const std::string& port, const std::string& speed = "2400 BAUD");

// Each line followed by `lineEnd`.
std::string JoinedLines(const std::vector<std::string>& lines, std::string_view lineEnd);

// The lines of a DOOR32.SYS the door reads.
struct Door32Fields {
  std::string commType = "1";
  std::string handle = "5";
  std::string speed = "38400";
  std::string software = "Test BBS 1.0";
  std::string realName = "Joe Caller";
  std::string alias = "Joey";
  std::string securityLevel = "30";
  std::string minutesLeft = "45";
  std::string emulation = "1";  // line 10: 0 ASCII, 1 ANSI, 2 to 4 ANSI and more
  std::string lineEnd = "\r\n";
};

std::string Door32File(const Door32Fields& fields);

// The lines of a DOOR.SYS the door reads, and the password it must not.
struct DoorSysFields {
  std::string port = "COM1:";
  std::string speed = "38400";
  std::string name = "Joe Caller";
  std::string password = "Pass4Joe";
  std::string securityLevel = "30";
  std::string minutesLeft = "45";
  std::string sysopName = "Sam Sysop";  // line 35, in the 52-line form
  std::string alias = "Joey";           // line 36, in the 52-line form
  std::string graphics = "GR";          // line 20: GR ANSI, NG none
  std::size_t lineCount = 52;           // 31 or 52
  std::string lineEnd = "\r\n";
};

// The lines the door does not read hold plausible values.
std::string DoorSysFile(const DoorSysFields& fields);

}  // namespace zelphoria::testing
