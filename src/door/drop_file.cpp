#include "door/drop_file.h"

#include <array>
#include <cstring>
#include <utility>

#include "data/node_directory.h"
#include "data/text_fields.h"

namespace zelphoria {
namespace {

constexpr int dropFieldCount = 11;
constexpr int userFirstNameSlot = 10;

// Drop-file fields 1 to 11 (index 0 unused). Fields 6 to 10 (the rest of the
// speed line and the network type) all land in the caller's first-name
// slot, so only field 10 survives there.
using DropFields = std::array<std::string, dropFieldCount + 1>;

std::size_t SlotOf(int field) {
  return static_cast<std::size_t>(field >= 6 && field <= 10 ? userFirstNameSlot : field);
}

std::optional<DropFields> ReadDropFields(std::string_view bytes) {
  TextReader reader(bytes);
  DropFields fields;
  for (int field = 1; field <= dropFieldCount; ++field) {
    auto text = reader.ReadField();
    if (!text) return std::nullopt;
    fields[SlotOf(field)] = std::move(*text);
  }
  return fields;
}

// The caller's name is stored as the author of an ad and sent to every
// later caller who views the board: a control byte in it (a CR that would
// end the store's line early, an ESC that would start a live sequence on
// their terminals, a BEL) becomes a blank. Both names get the same, so the
// sysop check still compares like with like.
std::string PlainName(std::string name) {
  for (char& byte : name) {
    const auto value = static_cast<unsigned char>(byte);
    if (value < 32 || value == 127) byte = ' ';
  }
  return name;
}

// Names first, then the flags; every comparison is byte for byte.
DropInfo BuildDropInfo(DropFields fields) {
  DropInfo drop;
  drop.userName = PlainName(fields[userFirstNameSlot] + " " + fields[11]);
  drop.sysopName = PlainName(fields[2] + " " + fields[3]);
  drop.portName = std::move(fields[4]);
  drop.baudText = std::move(fields[5]);
  if (drop.userName == drop.sysopName) drop.isSysop = true;
  if (drop.portName == "COM0") drop.localMode = true;
  if (drop.baudText == "2400 BAUD") drop.slowBaud = true;
  return drop;
}

std::optional<DropInfo> DropInfoFrom(std::string_view bytes) {
  auto fields = ReadDropFields(bytes);
  if (!fields) return std::nullopt;
  return BuildDropInfo(std::move(*fields));
}

}  // namespace

std::optional<DropInfo> ReadDropFile(const NodeDirectory& files) {
  const auto bytes = files.ReadFile(dropFileName, maxDropFileBytes);
  if (!bytes) return std::nullopt;
  return DropInfoFrom(*bytes);
}

DropFileRead ReadDropFileAt(const std::filesystem::path& path) {
  const FileContents contents = ReadFileAt(path, maxDropFileBytes);
  if (!contents.bytes) return {std::nullopt, path.string() + ": " + std::strerror(contents.error)};
  auto drop = DropInfoFrom(*contents.bytes);
  if (!drop) return {std::nullopt, path.string() + ": fewer than eleven fields"};
  return {std::move(drop), ""};
}

std::optional<std::string> PortOptionString(const DropInfo& drop) {
  const std::string speed = drop.slowBaud ? "2400" : "19200";
  if (drop.portName == "COM1") return "com1:" + speed + ",N,8,1,DT";
  if (drop.portName == "COM2") return "com2:" + speed + ",N,8,1,DT";
  return std::nullopt;
}

}  // namespace zelphoria
