#pragma once
// The drop files boards write, DOOR32.SYS, DOOR.SYS and DORINFOx.DEF, and
// what the door takes from each of their lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/drop_info.h"

namespace zelphoria {

enum class DropFormat { door32, doorSys, dorinfo };

// "DOOR32.SYS", "DOOR.SYS" or "DORINFOx.DEF", for reports.
const char* FormatName(DropFormat format);

// The format a file's name gives, in any case of it: door32.sys, door.sys,
// dorinfoX.def for any node X; nullopt for any other name.
std::optional<DropFormat> FormatOfName(std::string_view fileName);

// The format a file of another name is read as: DOOR.SYS when line 1 is a
// port such as COM1:, DOOR32.SYS when lines 1 and 2 are a comm type and a
// handle, else DORINFOx.DEF (whose reading then asks for a port on line 4).
DropFormat FormatOfContent(std::string_view bytes);

struct DropFileRead {
  std::optional<DropInfo> drop;
  std::string failure;  // when there is none: why (with the path, once a file is named)
};

// Reads a drop file's bytes as `format`. `byName` says the file's name gave
// the format; a DORINFOx.DEF known only by its content must also name a port
// on line 4. Never throws for any bytes.
DropFileRead ReadDropBytes(DropFormat format, std::string_view bytes, bool byName);

// The lines up to the first byte 26, each without its line end: LF, CR LF
// or a lone CR. Views into `bytes`, so that a line the door does not use (a
// password) is never copied.
std::vector<std::string_view> DropLines(std::string_view bytes);

// The node of a DORINFOx.DEF name: x is 1 to 9 for nodes 1 to 9, 0 for
// node 10 and A to Z (in any case) for nodes 11 to 36, as the boards that
// number these files write it; a longer x that is a number is that node.
// nullopt for any other name.
std::optional<int> DorinfoNode(std::string_view fileName);
// The x of DORINFOx.DEF for `node`, in lower case; nullopt past node 36,
// which has none.
std::optional<char> DorinfoNodeCharacter(int node);

// The whole number a line holds (blanks around it allowed); nullopt for
// anything else.
std::optional<long long> WholeNumber(std::string_view text);

// The minutes left as the door keeps them: nullopt for values that say "no
// limit" on some board or are no minutes.
std::optional<int> MinutesLeft(std::string_view text);

}  // namespace zelphoria
