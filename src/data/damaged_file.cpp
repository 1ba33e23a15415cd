/*
 * Turns an unusable data file into a backup plus one notice, leaving the replacement itself to the
 * caller.
 */
#include "data/damaged_file.h"

#include "data/node_directory.h"

namespace zelphoria {

std::string KeepDamagedFile(const NodeDirectory& files, std::string_view name,
                            const std::string& damage, const std::string& replacement) {
  const std::string shownName = files.FindFile(name).value_or(std::string(name));
  // Comes before the notice, which names the backup; if it throws, the caller's replacement is not
  // written either.
  const std::string backup = KeepBackupOf(files, name);
  files.Notify((files.path() / shownName).string() + " " + damage + ": its bytes are kept in " +
               backup + ", and " + replacement);
  return backup;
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
