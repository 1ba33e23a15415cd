#include "data/damaged_file.h"

#include <cstring>

#include "base/door_error.h"
#include "base/text_fields.h"
#include "data/node_directory.h"

namespace zelphoria {

namespace {

std::string KeepAndTell(const NodeDirectory& files, std::string_view name,
                        const std::string& damage, const std::string& replacement,
                        bool onlyWhenNew) {
  bool added = false;
  const std::string backup = ShownBackup(files, files.KeepBackup(name, &added));
  if (added || !onlyWhenNew) {
    files.Notify(files.ShownPath(name) + " " + damage + ": its bytes are kept in " + backup +
                 ", and " + replacement);
  }
  return backup;
}

}  // namespace

std::string KeepDamagedFile(const NodeDirectory& files, std::string_view name,
                            const std::string& damage, const std::string& replacement) {
  // A damaged file is replaced each time: each time is told.
  return KeepAndTell(files, name, damage, replacement, false);
}

std::string KeepBeforeASaveDrops(const NodeDirectory& files, std::string_view name,
                                 const std::string& what, const std::string& replacement) {
  return KeepAndTell(files, name, what, replacement, true);
}

void RefuseFile(const NodeDirectory& files, std::string_view name, const std::string& what) {
  throw DoorError(files.ShownPath(name) + " " + what +
                  "; nothing was changed (zelphoria --check tells more)");
}

std::string CannotBeRead(int error) {
  return std::string("cannot be read (") + std::strerror(error) + ")";
}

std::string DamagedAtLine(std::string_view bytes, const FileFault& fault) {
  const std::size_t line = TextReader(bytes, LineEnds::asSaved).LineOf(fault.position);
  return "is damaged (line " + std::to_string(line) + ": " + fault.reason + ")";
}

std::string KeepBackupOf(const NodeDirectory& files, std::string_view name) {
  return ShownBackup(files, files.KeepBackup(name));
}

std::string ShownBackup(const NodeDirectory& files, const std::filesystem::path& backup) {
  // Compares path text, so another spelling of the same directory yields the whole path.
  if (backup.parent_path() == files.path()) return backup.filename().string();
  return backup.string();
}

}  // namespace zelphoria
