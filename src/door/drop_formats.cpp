#include "door/drop_formats.h"

#include <array>
#include <limits>
#include <utility>

#include "base/characters.h"
#include "base/text_fields.h"

namespace zelphoria {
namespace {

constexpr char endOfData = 26;

DropFileRead Failure(std::string reason) { return {std::nullopt, std::move(reason)}; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

bool StartsIgnoringCase(std::string_view text, std::string_view lower) {
  return text.size() >= lower.size() && EqualsIgnoringCase(text.substr(0, lower.size()), lower);
}

bool IsLetterOrDigit(char byte) {
  return IsDigit(byte) || (AsciiLower(byte) >= 'a' && AsciiLower(byte) <= 'z');
}

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "COM" in any case and a port number, then `suffix` ("" or ":").
bool IsPort(std::string_view text, std::string_view suffix) {
  text = TrimBlanks(text);
  if (!StartsIgnoringCase(text, "com") || text.size() < 3 + 1 + suffix.size()) return false;
  if (text.substr(text.size() - suffix.size()) != suffix) return false;
  const std::string_view number = text.substr(3, text.size() - 3 - suffix.size());
  for (const char byte : number) {
    if (!IsDigit(byte)) return false;
  }
  return true;
}

// A name goes into the store as an ad's author and onto every later
// caller's board: a control byte in it (a CR that would end the store's
// line early, an ESC that would start a live sequence on their terminals, a
// BEL) becomes a blank. Both names get the same, so the sysop check still
// compares like with like.
std::string PlainName(std::string_view text) { return BlankControlBytes(text); }

// The alias where the board gives one, else the name.
std::string CallersName(std::string_view name, std::string_view alias) {
  std::string plainAlias = PlainName(alias);
  if (plainAlias.find_first_not_of(' ') != std::string::npos) return plainAlias;
  return PlainName(name);
}

void SetLineFlags(DropInfo& drop, std::string_view slowSpeed) {
  if (drop.portName == "COM0") drop.localMode = true;
  if (drop.baudText == slowSpeed) drop.slowBaud = true;
}

// ---- DORINFOx.DEF ----

constexpr int dorinfoFieldCount = 11;
constexpr int userFirstNameSlot = 10;
constexpr std::size_t dorinfoSpeedLine = 4;      // line 5, from 0
constexpr std::size_t dorinfoPortLine = 3;       // line 4
constexpr std::size_t dorinfoSecurityLine = 10;  // line 11
constexpr std::size_t dorinfoMinutesLine = 11;   // line 12

// Drop-file fields 1 to 11 (index 0 unused). Fields 6 to 10 (the rest of the
// speed line and the network type) all land in the caller's first-name
// slot, so only field 10 survives there.
using DorinfoFields = std::array<std::string, dorinfoFieldCount + 1>;

std::size_t FieldIndex(int field) {
  return static_cast<std::size_t>(field >= 6 && field <= 10 ? userFirstNameSlot : field);
}

std::optional<DorinfoFields> ReadDorinfoFields(std::string_view bytes) {
  TextReader reader(bytes);
  DorinfoFields fields;
  for (int field = 1; field <= dorinfoFieldCount; ++field) {
    auto text = reader.ReadField();
    if (!text) return std::nullopt;
    fields[FieldIndex(field)] = std::move(*text);
  }
  return fields;
}

struct DorinfoText {
  std::string text;
  bool bareSpeed = false;
};

// The lines as the field reading sees them: each ends at a CR, with an LF
// right after it; where each starts.
struct TextLine {
  std::string text;
  std::size_t start = 0;
};

std::vector<TextLine> LinesOfText(std::string_view text) {
  TextReader reader(text);
  std::vector<TextLine> lines;
  for (;;) {
    const std::size_t start = reader.position();
    auto line = reader.ReadLine();
    if (!line) return lines;
    lines.push_back({std::move(*line), start});
  }
}

// The bytes as the field reading takes them. A file without a single CR
// ends its lines with LF alone: each LF becomes CR LF, which the fields
// would otherwise run on across. A speed line without commas is a bare
// speed: ",N,8,1" is put after it, so that the fields after it stay in
// place. A file with CR LF and the full speed line is left as it is.
DorinfoText TextForFields(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, bytes.find(endOfData));
  DorinfoText read;
  std::string& text = read.text;
  if (data.find('\r') == std::string_view::npos) {
    text.reserve(data.size() + data.size() / 8);
    for (const char byte : data) {
      if (byte == '\n') text.push_back('\r');
      text.push_back(byte);
    }
  } else {
    text = data;
  }
  const std::vector<TextLine> lines = LinesOfText(text);
  if (lines.size() > dorinfoSpeedLine &&
      lines[dorinfoSpeedLine].text.find(',') == std::string::npos) {
    const TextLine& speed = lines[dorinfoSpeedLine];
    text.insert(speed.start + speed.text.size(), ",N,8,1");
    read.bareSpeed = true;
  }
  return read;
}

// Names first, then the flags; every comparison is byte for byte.
DropInfo BuildDorinfo(DorinfoFields fields) {
  DropInfo drop;
  drop.userName = PlainName(fields[userFirstNameSlot] + " " + fields[11]);
  drop.sysopName = PlainName(fields[2] + " " + fields[3]);
  drop.portName = std::move(fields[4]);
  drop.baudText = std::move(fields[5]);
  if (drop.userName == drop.sysopName) drop.isSysop = true;
  SetLineFlags(drop, "2400 BAUD");
  return drop;
}

DropFileRead ReadDorinfo(std::string_view bytes, bool byName) {
  const DorinfoText read = TextForFields(bytes);
  const std::string& text = read.text;
  auto fields = ReadDorinfoFields(text);
  if (!fields) return Failure("fewer than eleven fields");
  const std::vector<TextLine> lines = LinesOfText(text);
  if (!byName && !(lines.size() > dorinfoPortLine && IsPort(lines[dorinfoPortLine].text, ""))) {
    return Failure("it fits no drop-file format: DOOR32.SYS, DOOR.SYS or DORINFOx.DEF");
  }
  DropInfo drop = BuildDorinfo(std::move(*fields));
  // A bare speed of 2400 is as slow as "2400 BAUD".
  if (read.bareSpeed && drop.baudText == "2400") drop.slowBaud = true;
  if (lines.size() > dorinfoSecurityLine) {
    drop.securityLevel = WholeNumber(lines[dorinfoSecurityLine].text);
  }
  if (lines.size() > dorinfoMinutesLine) {
    drop.minutesLeft = MinutesLeft(lines[dorinfoMinutesLine].text);
  }
  return {std::move(drop), ""};
}

// A node number as boards write it: 1 and up, of a few digits.
std::optional<int> NodeNumber(std::string_view line) {
  constexpr long long highestNode = 99999;
  const auto number = WholeNumber(line);
  if (!number || *number < 1 || *number > highestNode) return std::nullopt;
  return static_cast<int>(*number);
}

// ---- DOOR32.SYS ----

constexpr std::size_t door32LineCount = 11;
constexpr std::size_t door32EmulationLine = 9;  // line 10, from 0: 0 ASCII, 1 ANSI, ...

// One board writes the caller's seconds, not minutes, into line 9; it names
// itself on line 4.
bool GivesSecondsLeft(std::string_view software) {
  return StartsIgnoringCase(TrimBlanks(software), "wwiv");
}

DropFileRead ReadDoor32(std::string_view bytes) {
  const std::vector<std::string_view> lines = DropLines(bytes);
  if (lines.size() < door32LineCount) {
    return Failure("it holds " + std::to_string(lines.size()) + " lines of the 11 of a DOOR32.SYS");
  }
  const auto commType = WholeNumber(lines[0]);
  if (!commType || *commType < 0 || *commType > 2) {
    return Failure("line 1 is no comm type (0 local, 1 serial line, 2 socket)");
  }
  DropInfo drop;
  if (*commType == 2) {
    const auto handle = WholeNumber(lines[1]);
    const bool fits = handle && *handle >= -1 && *handle <= std::numeric_limits<int>::max();
    drop.callerSocket = fits ? static_cast<int>(*handle) : -1;
  } else {
    drop.portName = *commType == 0 ? "COM0" : "COM1";
  }
  drop.baudText = lines[2];
  drop.userName = CallersName(lines[5], lines[6]);
  drop.securityLevel = WholeNumber(lines[7]);
  if (!GivesSecondsLeft(lines[3])) drop.minutesLeft = MinutesLeft(lines[8]);
  drop.nodeNumber = NodeNumber(lines[10]);
  drop.noAnsi = WholeNumber(lines[door32EmulationLine]) == 0;
  SetLineFlags(drop, "2400");
  return {std::move(drop), ""};
}

// ---- DOOR.SYS ----

constexpr std::size_t doorSysLineCount = 31;
constexpr std::size_t doorSysNodeLine = 3;       // line 4, from 0
constexpr std::size_t doorSysNameLine = 9;       // line 10
constexpr std::size_t doorSysSecurityLine = 14;  // line 15; line 14 is the password
constexpr std::size_t doorSysMinutesLine = 18;   // line 19
constexpr std::size_t doorSysGraphicsLine = 19;  // line 20: GR ANSI, NG none
constexpr std::size_t doorSysSysopLine = 34;     // line 35, in the 52-line form
constexpr std::size_t doorSysAliasLine = 35;     // line 36, in the 52-line form

DropFileRead ReadDoorSys(std::string_view bytes) {
  const std::vector<std::string_view> lines = DropLines(bytes);
  if (lines.size() < doorSysLineCount) {
    return Failure("it holds " + std::to_string(lines.size()) +
                   " lines of the 31 or 52 of a DOOR.SYS");
  }
  DropInfo drop;
  std::string_view port = lines[0];
  if (!port.empty() && port.back() == ':') port.remove_suffix(1);
  drop.portName = port;
  drop.baudText = lines[1];
  const std::string_view alias = lines.size() > doorSysAliasLine ? lines[doorSysAliasLine] : "";
  drop.userName = CallersName(lines[doorSysNameLine], alias);
  if (lines.size() > doorSysSysopLine) drop.sysopName = PlainName(lines[doorSysSysopLine]);
  if (!drop.sysopName.empty() && PlainName(lines[doorSysNameLine]) == drop.sysopName) {
    drop.isSysop = true;
  }
  drop.securityLevel = WholeNumber(lines[doorSysSecurityLine]);
  drop.minutesLeft = MinutesLeft(lines[doorSysMinutesLine]);
  drop.nodeNumber = NodeNumber(lines[doorSysNodeLine]);
  drop.noAnsi = EqualsIgnoringCase(TrimBlanks(lines[doorSysGraphicsLine]), "ng");
  SetLineFlags(drop, "2400");
  return {std::move(drop), ""};
}

}  // namespace

const char* FormatName(DropFormat format) {
  switch (format) {
    case DropFormat::door32:
      return "DOOR32.SYS";
    case DropFormat::doorSys:
      return "DOOR.SYS";
    case DropFormat::dorinfo:
      break;
  }
  return "DORINFOx.DEF";
}

std::optional<DropFormat> FormatOfName(std::string_view fileName) {
  if (EqualsIgnoringCase(fileName, "door32.sys")) return DropFormat::door32;
  if (EqualsIgnoringCase(fileName, "door.sys")) return DropFormat::doorSys;
  constexpr std::string_view front = "dorinfo";
  constexpr std::string_view back = ".def";
  if (fileName.size() > front.size() + back.size() && StartsIgnoringCase(fileName, front) &&
      EqualsIgnoringCase(fileName.substr(fileName.size() - back.size()), back)) {
    const std::string_view node =
        fileName.substr(front.size(), fileName.size() - front.size() - back.size());
    bool isNode = node.size() <= 3;
    for (const char byte : node) isNode = isNode && IsLetterOrDigit(byte);
    if (isNode) return DropFormat::dorinfo;
  }
  return std::nullopt;
}

DropFormat FormatOfContent(std::string_view bytes) {
  const std::vector<std::string_view> lines = DropLines(bytes);
  if (!lines.empty() && IsPort(lines[0], ":")) return DropFormat::doorSys;
  if (lines.size() >= 2) {
    const auto commType = WholeNumber(lines[0]);
    if (commType && *commType >= 0 && *commType <= 2 && WholeNumber(lines[1])) {
      return DropFormat::door32;
    }
  }
  return DropFormat::dorinfo;
}

DropFileRead ReadDropBytes(DropFormat format, std::string_view bytes, bool byName) {
  switch (format) {
    case DropFormat::door32:
      return ReadDoor32(bytes);
    case DropFormat::doorSys:
      return ReadDoorSys(bytes);
    case DropFormat::dorinfo:
      break;
  }
  return ReadDorinfo(bytes, byName);
}

std::vector<std::string_view> DropLines(std::string_view bytes) {
  const std::string_view data = bytes.substr(0, bytes.find(endOfData));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t end = data.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(data.substr(start));
      break;
    }
    lines.push_back(data.substr(start, end - start));
    start = end + 1;
    if (data[end] == '\r' && start < data.size() && data[start] == '\n') ++start;
  }
  return lines;
}

// One character a node, so the name keeps to DOS's eight letters.
constexpr std::string_view dorinfoNodeCharacters = "1234567890abcdefghijklmnopqrstuvwxyz";

std::optional<int> DorinfoNode(std::string_view fileName) {
  if (FormatOfName(fileName) != DropFormat::dorinfo) return std::nullopt;
  const std::string_view node = fileName.substr(7, fileName.size() - 7 - 4);
  if (node.size() != 1) return NodeNumber(node);
  const std::size_t at = dorinfoNodeCharacters.find(AsciiLower(node[0]));
  if (at == std::string_view::npos) return std::nullopt;
  return static_cast<int>(at) + 1;
}

std::optional<char> DorinfoNodeCharacter(int node) {
  if (node < 1 || node > static_cast<int>(dorinfoNodeCharacters.size())) return std::nullopt;
  return dorinfoNodeCharacters[static_cast<std::size_t>(node - 1)];
}

std::optional<long long> WholeNumber(std::string_view text) {
  text = TrimBlanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return ExactNumber<long long>(text);
}

std::optional<int> MinutesLeft(std::string_view text) {
  constexpr long long oneDay = 24 * 60;
  // 32767 and 65535 seconds in minutes: the caps of 16-bit counts that
  // boards write for "no limit".
  constexpr long long signedCap = 32767 / 60;
  constexpr long long unsignedCap = 65535 / 60;
  const auto minutes = WholeNumber(text);
  if (!minutes || *minutes <= 0 || *minutes > oneDay) return std::nullopt;
  if (*minutes == signedCap || *minutes == unsignedCap) return std::nullopt;
  return static_cast<int>(*minutes);
}

}  // namespace zelphoria
