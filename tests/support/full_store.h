#pragma once
// The node directory of a busy board: eight categories of fifty ads, every
// text line as long as the entry allows (38 bytes) and every author name as
// long as the board's footer holds without moving (35 characters). The data
// files are written by the door's own writers, so they load as the door's.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "ad_store_fixture.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "door/door_context.h"
#include "drop_files.h"
#include "text/ad_store.h"
#include "text/category_table.h"
#include "text/text_fields.h"

namespace zelphoria::bench {

constexpr int fullLineLength = 38;
constexpr int fullNameLength = 35;
constexpr int expiryDays = 120;

// `text` cut or filled with a cycle of letters to exactly `length` bytes.
inline std::string FilledTo(std::string text, int length) {
  static constexpr char filler[] = "abcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; text.size() < static_cast<std::size_t>(length); ++i) {
    text += filler[i % (sizeof filler - 1)];
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

inline CategoryTable FullCategories() {
  CategoryTable table;
  table.categoryCount = maxCategories;
  for (int c = 1; c <= maxCategories; ++c) {
    table.category(c) = {"Category " + std::to_string(c), static_cast<float>(expiryDays)};
  }
  return table;
}

// An ad of `author` as long as the entry allows, its text lines numbered
// `number`, dated `today`.
inline Ad FullAd(const std::string& author, const std::string& number, const std::string& today) {
  const auto line = [&number](int n) {
    return FilledTo("Ad " + number + " line " + std::to_string(n) + ": ", fullLineLength);
  };
  return testing::MakeAd(FilledTo(author, fullNameLength), line(1), line(2), line(3), today);
}

// Every category full, but category 1 holds `firstCategoryAds` (a category
// with room left is needed to reach the ad entry). Ads are dated `today`,
// so the start-up's purge keeps them all.
inline AdStore FullAdStore(const std::string& today, int firstCategoryAds = maxAdsPerCategory) {
  AdStore store;
  for (int c = 1; c <= maxCategories; ++c) {
    const int count = c == 1 ? firstCategoryAds : maxAdsPerCategory;
    for (int s = 1; s <= count; ++s) {
      const std::string number = std::to_string(AdNumber(c, s));
      testing::AddAd(store, c, FullAd("Author" + number + " Surname", number, today));
    }
  }
  return store;
}

inline void WriteCategoryFile(const NodeDirectory& files, const CategoryTable& table) {
  TextWriter writer;
  writer.WriteNumber(table.categoryCount);
  writer.EndLine();
  for (int c = 1; c <= table.categoryCount; ++c) {
    writer.WriteLine(table.category(c).categoryName);
    writer.WriteNumber(static_cast<int>(table.category(c).expiryDays));
    writer.EndLine();
  }
  files.WriteFile(categoryFileName, writer.bytes());
}

// Writes the default language file, the eight categories, the full ad
// store and a drop file for a caller on COM1 into `directory`.
inline void WriteFullNodeDirectory(const std::filesystem::path& directory, const std::string& today,
                                   int firstCategoryAds = maxAdsPerCategory) {
  const NodeDirectory files(directory);
  WriteDefaultLanguageFile(files);
  const CategoryTable categories = FullCategories();
  WriteCategoryFile(files, categories);
  SaveAdStore(files, categories, FullAdStore(today, firstCategoryAds));
  std::ofstream(directory / "DORINFO1.DEF", std::ios::binary) << testing::DropFile("COM1");
}

// The data files of a first run's defaults: four categories, no ads.
inline void WriteDefaultDataFiles(const std::filesystem::path& directory) {
  const NodeDirectory files(directory);
  WriteDefaultLanguageFile(files);
  WriteDefaultCategoryFile(files);
  CategoryTable categories;
  LoadCategoryTable(files, categories);
  WriteEmptyAdStore(files, categories);
}

// The same with a drop file for a caller on COM1.
inline void WriteDefaultNodeDirectory(const std::filesystem::path& directory) {
  WriteDefaultDataFiles(directory);
  std::ofstream(directory / "DORINFO1.DEF", std::ios::binary) << testing::DropFile("COM1");
}

// The door's tables loaded from a node directory, as its start-up loads them.
inline void LoadTables(DoorContext& context, const NodeDirectory& files) {
  LoadLanguageTable(files, context.language);
  LoadCategoryTable(files, context.categories);
  LoadAdStore(files, context.categories, context.ads, context.adsStamp);
}

}  // namespace zelphoria::bench
