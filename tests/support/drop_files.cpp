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
  const std::pair<std::size_t, std::string> filled[] = {
      {1, fields.port},      {2, fields.speed},     {3, "8"},
      {5, "38400"},          {10, fields.name},     {11, "Springfield"},
      {12, "555-0100"},      {14, fields.password}, {15, fields.securityLevel},
      {17, "06-14-2026"},    {18, "2700"},          {19, fields.minutesLeft},
      {20, fields.graphics}, {23, "1,2,3"},         {35, fields.sysopName},
      {36, fields.alias}};
  std::vector<std::string> lines(52, "0");
  for (const auto& [number, value] : filled) lines[number - 1] = value;
  lines.resize(fields.lineCount);
  return JoinedLines(lines, fields.lineEnd);
}

}  // namespace zelphoria::testing
