#include "door/drop_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "data/node_directory.h"

namespace zelphoria {
namespace {

// The format the file's name gives, else the one its content fits.
DropFileRead ReadBytes(const FileContents& contents, const std::filesystem::path& path,
                       std::optional<DropFormat> format) {
  if (!contents.bytes) return {std::nullopt, path.string() + ": " + std::strerror(contents.error)};
  const std::string& bytes = *contents.bytes;
  DropFileRead read =
      ReadDropBytes(format.value_or(FormatOfContent(bytes)), bytes, format.has_value());
  if (!read.drop) read.failure = path.string() + ": " + read.failure;
  // A node number in the file's content wins; otherwise DORINFO2.DEF gives 2.
  if (read.drop && !read.drop->nodeNumber) {
    read.drop->nodeNumber = DorinfoNode(path.filename().string());
  }
  return read;
}

// The names a board's directory is searched for, in this order: the
// formats that carry the caller's alias and time come first.
std::vector<std::string> SearchedNames(int nodeNumber) {
  std::vector<std::string> names = {"door32.sys", "door.sys"};
  if (const auto node = DorinfoNodeCharacter(nodeNumber); node && nodeNumber > 1) {
    names.push_back(std::string("dorinfo") + *node + ".def");
  }
  names.push_back(dropFileName);
  return names;
}

std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names come out as "DOOR32.SYS, DOOR.SYS or DORINFO1.DEF".
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    for (const char byte : names[i]) {
      list.push_back(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 32) : byte);
    }
  }
  return list;
}

DropFileRead ReadFromDirectory(const std::filesystem::path& directory, int nodeNumber) {
  const NodeDirectory files(directory);
  const std::vector<std::string> names = SearchedNames(nodeNumber);
  for (const std::string& name : names) {
    std::optional<std::string> found;
    // Only the search is covered: a DoorError from reading the found file goes on to the caller.
    try {
      found = files.FindFile(name);
    } catch (const DoorError& error) {
      return {std::nullopt, error.what()};
    }
    if (!found) continue;
    const std::filesystem::path path = directory / *found;
    // The first file found decides, even if it cannot be parsed; later names are not tried.
    return ReadBytes(ReadFileAt(path, maxDropFileBytes), path, FormatOfName(name));
  }
  return {std::nullopt, directory.string() + ": no drop file in it (looked for " + Listed(names) +
                            ", in any case)"};
}

}  // namespace

DropFileRead ReadNodeDropFile(const NodeDirectory& files) {
  const auto found = files.FindFile(dropFileName);
  if (!found)
    return {std::nullopt, (files.path() / "DORINFO1.DEF").string() + ": " + std::strerror(ENOENT)};
  const std::filesystem::path path = files.path() / *found;
  return ReadBytes(ReadFileAt(path, maxDropFileBytes), path, DropFormat::dorinfo);
}

std::optional<DropInfo> ReadDropFile(const NodeDirectory& files) {
  return ReadNodeDropFile(files).drop;
}

DropFileRead ReadDropFileAt(const std::filesystem::path& path, int nodeNumber) {
  std::error_code error;
  // With the error code a missing path does not throw but counts as no directory, and the file
  // read below reports it.
  if (std::filesystem::is_directory(path, error)) return ReadFromDirectory(path, nodeNumber);
  return ReadBytes(ReadFileAt(path, maxDropFileBytes), path,
                   FormatOfName(path.filename().string()));
}

void RecogniseSysopByLevel(DropInfo& drop, std::optional<int> sysopLevel) {
  // Sets the flag and never clears it, so an operator recognised by name stays one. Level 100
  // against a limit of 100 is enough.
  if (sysopLevel && drop.securityLevel && *drop.securityLevel >= *sysopLevel) drop.isSysop = true;
}

std::optional<ConnectionRequest> CallerConnection(const DropInfo& drop) {
  // A handle of -1 is what older boards write for the caller on stdio.
  if (drop.callerSocket && *drop.callerSocket >= 0) return SocketRequest{*drop.callerSocket};
  // Only negative handles get this far. The socket is looked at before the port name, which serves
  // callers without one; a port such as COM0 opens nothing.
  if (drop.callerSocket) return StandardStreamsRequest{};
  const int bitsPerSecond = drop.slowBaud ? 2400 : 19200;
  if (drop.portName == "COM1") return SerialLineRequest{1, bitsPerSecond, true};
  if (drop.portName == "COM2") return SerialLineRequest{2, bitsPerSecond, true};
  return std::nullopt;
}

}  // namespace zelphoria
