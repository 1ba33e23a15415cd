#include "kit/locked_edit.h"

#include <memory>
#include <string>

#include "base/ad_store.h"
#include "base/category_table.h"
#include "base/door_error.h"
#include "data/ad_store_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "kit/data_file_check.h"
#include "kit/kit_store.h"

namespace zelphoria {
namespace {

std::string Said(const std::string& line) { return "zelphoria: " + line + "\n"; }

// A sound store with fewer records than categories, saved whole: a running
// door that holds ads in the missing categories would otherwise take it
// for a store cut short and put them back.
std::string SaveWhole(const NodeDirectory& files, const StoreLock& lock,
                      const CategoryTable& categories, const std::string& bytes) {
  const auto store = std::make_unique<AdStore>();
  const AdStoreFindings found = ExamineAdStore(bytes, categories, *store);
  if (found.damage || found.records >= categories.categoryCount) return "";
  KeepWhatTheSaveDrops(files, bytes, categories);
  SaveAdStore(files, categories, *store, [&lock] { lock.ThrowIfLost(); });
  return Said(files.ShownPath(adStoreFileName) + " held the records of " +
              std::to_string(found.records) + " of " + std::to_string(categories.categoryCount) +
              " categories: saved whole, the others without ads, so that running doors take it "
              "as it is");
}

}  // namespace

std::string SettleTheSysopsStore(const NodeDirectory& files, const StoreLock& lock,
                                 const FileStamp& before) {
  // Unchanged, it is no edit of the command's; and with the lock lost,
  // doors may be saving it now.
  if (files.Stamp(adStoreFileName) == before || !lock.StillGuardsTheStore()) return "";
  try {
    const CategoryTable categories = ReadCategoriesForCommand(files);
    const DataFilesCheck check = CheckAdStoreFile(files, categories);
    if (!check.sound) return "zelphoria: as the command left it, " + check.report;
    const auto bytes = files.ReadFile(adStoreFileName);
    return bytes ? SaveWhole(files, lock, categories, *bytes) : "";
  } catch (const StoreLockLost&) {
    return Said(files.ShownPath(adStoreFileName) +
                " was left as the command left it: the lock file was " +
                "replaced before it could be saved whole");
  } catch (const DoorError& error) {
    return Said(std::string(error.what()));
  }
}

}  // namespace zelphoria
