#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/ad_store.h"
#include "base/category_table.h"
#include "data/file_fault.h"
#include "data/file_stamp.h"
#include "data/load_result.h"

namespace zelphoria {

class NodeDirectory;
struct FileContents;

inline constexpr char adStoreFileName[] = "zelpa.dat";

// Reads the records of categories 1 to categoryCount. A missing or damaged
// store is replaced by one without ads (the damaged bytes kept in a
// backup), unless another door changed it meanwhile.
LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories, AdStore& store);
// The same; `stamp` tells which version of the file was loaded. While a
// replacement waits for the lock, `whileWaiting` is called now and then, as
// by a change; it may throw to end the wait.
LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories, AdStore& store,
                       FileStamp& stamp, const std::function<void()>& whileWaiting = {});
// Fills `store` from the bytes of a store file; false when they are damaged.
bool ParseAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store);
// The same; `records` tells how many categories' records the bytes held.
bool ParseAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store,
                  int& records);
// What a reading of store bytes finds, as the loader reads them.
struct AdStoreFindings {
  std::optional<FileFault> damage;  // the store cannot be used
  // The first line longer than a door writes, which is read cut.
  std::optional<std::size_t> cutLineAt;
  // Records of further categories, or other lines, after the last record.
  std::optional<std::size_t> tailAt;
  int records = 0;  // the categories whose records the bytes held
};
// Fills `store` as ParseAdStore does and says what it found. Reads only
// the bytes given.
AdStoreFindings ExamineAdStore(std::string_view bytes, const CategoryTable& categories,
                               AdStore& store);
// What a store with lines cut is told, and what a door makes of them.
inline constexpr char cutLinesDamage[] = "holds lines longer than the door ever writes";
std::string CutLinesNote();
// "the records of 3 categories"
std::string RecordsCounted(int records);
// What undamaged store bytes hold that a save for `categories` does not
// write back, said of the file ("holds ..."): the records of further
// categories (taken out of the category file), other lines after the last
// record, lines longer than a door writes. "" when there is nothing.
std::string WhatASaveDrops(std::string_view bytes, const CategoryTable& categories);
bool HoldsMoreThanItsCategories(std::string_view bytes, const CategoryTable& categories);
// Before a save over the store read as `bytes`: keeps what the save would
// drop in a backup, and tells the operator once.
void KeepWhatTheSaveDrops(const NodeDirectory& files, std::string_view bytes,
                          const CategoryTable& categories);
// Keeps a damaged or unreadable store, as `contents` found it, in a backup
// and tells the operator why, and what takes its place (`replacement`).
void KeepDamagedStore(const NodeDirectory& files, const FileContents& contents,
                      const CategoryTable& categories, const std::string& replacement);
// Refuses a damaged or unreadable store, as `contents` found it, for a
// sysop's command (RefuseFile): what is wrong, and on which line.
[[noreturn]] void RefuseDamagedStore(const NodeDirectory& files, const FileContents& contents,
                                     const CategoryTable& categories);
// Writes the whole store: one record per category 1 to categoryCount.
// Returns the stamp of the file written.
// `beforeRename` as for NodeDirectory::WriteFile.
FileStamp SaveAdStore(const NodeDirectory& files, const CategoryTable& categories,
                      const AdStore& store, const std::function<void()>& beforeRename = {});

}  // namespace zelphoria
