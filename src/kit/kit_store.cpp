#include "kit/kit_store.h"

#include <cstring>
#include <string>
#include <utility>

#include "base/door_error.h"
#include "base/text_fields.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/expiry_purge.h"
#include "data/node_directory.h"
#include "terminal/host.h"

namespace zelphoria {
namespace {

std::string LineOf(std::string_view bytes, std::size_t position) {
  return "line " + std::to_string(TextReader(bytes, LineEnds::asSaved).LineOf(position));
}

[[noreturn]] void RefuseFile(const NodeDirectory& files, std::string_view name,
                             const std::string& what) {
  throw DoorError(files.ShownPath(name) + " " + what +
                  "; nothing was changed (zelphoria --check tells more)");
}

// The file's bytes; throws when it is there but cannot be read.
std::optional<std::string> ReadDataFile(const NodeDirectory& files, std::string_view name) {
  FileContents contents = files.ReadStampedFile(name);
  if (!contents.bytes && contents.stamp.exists) {
    RefuseFile(files, name, std::string("cannot be read (") + std::strerror(contents.error) + ")");
  }
  return std::move(contents.bytes);
}

AdStore ParseStore(const NodeDirectory& files, const std::optional<std::string>& bytes,
                   const CategoryTable& categories) {
  AdStore store;
  if (!bytes) return store;
  const AdStoreFindings found = ExamineAdStore(*bytes, categories, store);
  if (found.damage) {
    RefuseFile(files, adStoreFileName,
               "is damaged (" + LineOf(*bytes, found.damage->position) + ": " +
                   found.damage->reason + ")");
  }
  return store;
}

CommandChangeResult TryChange(const NodeDirectory& files, const CategoryTable& categories,
                              Clock& clock, const CommandChange& change, double lockWaitSeconds,
                              const InheritedLock& inherited) {
  const StoreLock lock(files.RealPath(adStoreFileName), lockWaitSeconds, {}, files.fileSystem(),
                       inherited);
  const auto bytes = ReadDataFile(files, adStoreFileName);
  AdStore store = ParseStore(files, bytes, categories);
  CommandChangeResult result;
  result.purged = PurgeExpiredAds(categories, store, clock);
  if (!change(store, result.purged)) return result;
  // As a door keeps it: what the save would drop goes to a backup first.
  if (bytes) KeepWhatTheSaveDrops(files, *bytes, categories);
  SaveAdStore(files, categories, store, [&lock] { lock.ThrowIfLost(); });
  result.saved = true;
  return result;
}

}  // namespace

CategoryTable ReadCategoriesForCommand(const NodeDirectory& files) {
  const auto bytes = ReadDataFile(files, categoryFileName);
  if (!bytes) {
    RefuseFile(files, categoryFileName, "is missing (a door writes the default categories)");
  }
  CategoryTable table;
  if (const auto fault = ExamineCategoryFile(*bytes, table)) {
    RefuseFile(files, categoryFileName,
               "is damaged (" + LineOf(*bytes, fault->position) + ": " + fault->reason + ")");
  }
  return table;
}

AdStore ReadStoreForCommand(const NodeDirectory& files, const CategoryTable& categories,
                            Clock& clock) {
  AdStore store = ParseStore(files, ReadDataFile(files, adStoreFileName), categories);
  PurgeExpiredAds(categories, store, clock);
  return store;
}

CommandChangeResult ChangeStoreFromShell(const NodeDirectory& files,
                                         const CategoryTable& categories, Clock& clock,
                                         const CommandChange& change, double lockWaitSeconds,
                                         const InheritedLock& inherited) {
  for (;;) {
    try {
      return TryChange(files, categories, clock, change, lockWaitSeconds, inherited);
    } catch (const StoreLockLost&) {
      // Nothing was saved: the change starts over under the new lock.
    } catch (const StoreBusy& busy) {
      CommandChangeResult result;
      result.busy = true;
      result.busyReport = busy.what();
      return result;
    }
  }
}

int CountAds(const CategoryTable& categories, const AdStore& store) {
  int count = 0;
  for (int c = 1; c <= categories.categoryCount; ++c) count += store.category(c).adCount;
  return count;
}

}  // namespace zelphoria
