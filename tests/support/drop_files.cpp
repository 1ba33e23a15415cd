#include "drop_files.h"

namespace zelphoria::testing {

std::string TodayAsDoorWritesIt() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char text[16];
  strftime(text, sizeof text, "%m-%d-%Y", &local);
  return text;
}

std::string DropFile(const DropFileFields& fields) {
  std::string text;
  for (const std::string& line :
       {fields.boardName, fields.sysopFirst, fields.sysopLast, fields.port, fields.speedLine,
        std::string("0"), fields.callerFirst, fields.callerLast, std::string("Springfield"),
        fields.graphics, fields.securityLevel, fields.minutesLeft}) {
    text += line + fields.lineEnd;
  }
  return text;
}

std::string DropFile(std::string_view port, std::string_view callerFirst,
                     std::string_view callerLast) {
  return DropFile({.port = std::string(port),
                   .callerFirst = std::string(callerFirst),
                   .callerLast = std::string(callerLast)});
}

std::string DropFileFor(std::string boardName, std::string port, std::string speedLine,
                        std::string callerFirst, std::string callerLast, std::string lineEnd) {
  return DropFile({std::move(boardName), "John", std::move(port), std::move(speedLine),
                   std::move(callerFirst), std::move(callerLast), std::move(lineEnd)});
}

std::string StandardDropFile(const std::string& port, const std::string& speed) {
  return DropFileFor("Zelph BBS", port, speed + ",N,8,1");
}

std::string JoinedLines(const std::vector<std::string>& lines, std::string_view lineEnd) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += lineEnd;
  }
  return text;
}

std::string Door32File(const Door32Fields& fields) {
  return JoinedLines(
      {fields.commType, fields.handle, fields.speed, fields.software, "7", fields.realName,
       fields.alias, fields.securityLevel, fields.minutesLeft, fields.emulation, "1"},
      fields.lineEnd);
}

std::string DoorSysFile(const DoorSysFields& fields) {
  std::vector<std::string> lines(52, "0");
  const auto line = [&lines](std::size_t number) -> std::string& { return lines[number - 1]; };
  line(1) = fields.port;
  line(2) = fields.speed;
  line(3) = "8";
  line(5) = "38400";
  line(10) = fields.name;
  line(11) = "Springfield";
  line(12) = "555-0100";
  line(14) = fields.password;
  line(15) = fields.securityLevel;
  line(17) = "06-14-2026";
  line(18) = "2700";
  line(19) = fields.minutesLeft;
  line(20) = fields.graphics;
  line(23) = "1,2,3";
  line(35) = fields.sysopName;
  line(36) = fields.alias;
  lines.resize(fields.lineCount);
  return JoinedLines(lines, fields.lineEnd);
}

}  // namespace zelphoria::testing
