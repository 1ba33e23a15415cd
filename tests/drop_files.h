#pragma once
// What a board leaves for the door, as tests write it: the drop file
// DORINFO1.DEF, and today's date in the form the door stamps on an ad.

#include <time.h>

#include <string>
#include <string_view>
#include <utility>

namespace zelphoria::testing {

// Today as the door writes it into an ad.
inline std::string TodayAsDoorWritesIt() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

// The lines of a drop file the door reads; the sysop's last name is Sysop.
struct DropFileFields {
  std::string boardName = "Test BBS";
  std::string sysopFirst = "Sam";
  std::string port = "COM1";
  std::string speedLine = "19200 BAUD,N,8,1";
  std::string callerFirst = "Joe";
  std::string callerLast = "Caller";
  std::string lineEnd = "\r\n";
};

// A DORINFO1.DEF as a board writes it; the lines after the caller's name
// (town, graphics, security, minutes left) are the same in every test.
inline std::string DropFile(const DropFileFields& fields) {
  std::string text;
  for (const std::string& line :
       {fields.boardName, fields.sysopFirst, std::string("Sysop"), fields.port, fields.speedLine,
        std::string("0"), fields.callerFirst, fields.callerLast, std::string("Springfield"),
        std::string("1"), std::string("30"), std::string("45")}) {
    text += line + fields.lineEnd;
  }
  return text;
}

// A standard one: the caller Joe Caller, not the sysop, at 19200 bits per
// second on `port`.
inline std::string DropFile(std::string_view port, std::string_view callerFirst = "Joe",
                            std::string_view callerLast = "Caller") {
  return DropFile({.port = std::string(port),
                   .callerFirst = std::string(callerFirst),
                   .callerLast = std::string(callerLast)});
}

// The start-up and drop-file tests' drop file, with the fields they vary
// open to change: MARY CALLER on a board whose sysop is John Sysop.
inline std::string DropFileFor(std::string boardName, std::string port, std::string speedLine,
                               std::string callerFirst = "MARY", std::string callerLast = "CALLER",
                               std::string lineEnd = "\r\n") {
  return DropFile({std::move(boardName), "John", std::move(port), std::move(speedLine),
                   std::move(callerFirst), std::move(callerLast), std::move(lineEnd)});
}

// MARY CALLER on Zelph BBS, at `speed` on `port`.
inline std::string StandardDropFile(const std::string& port,
                                    const std::string& speed = "2400 BAUD") {
  return DropFileFor("Zelph BBS", port, speed + ",N,8,1");
}

}  // namespace zelphoria::testing
