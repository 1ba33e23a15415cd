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
#include "base/ad_store.h"
#include "base/category_table.h"
#include "base/text_fields.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "door/door_context.h"
#include "drop_files.h"

namespace zelphoria::bench {

constexpr int fullLineLength = 38;
constexpr int fullNameLength = 35;
constexpr int expiryDays = 120;

// `text` cut or filled with a cycle of letters to exactly `length` bytes.
std::string FilledTo(std::string text, int length);

CategoryTable FullCategories();

// An ad of `author` as long as the entry allows, its text lines numbered
// `number`, dated `today`.
Ad FullAd(const std::string& author, const std::string& number, const std::string& today);

// Every category full, but category 1 holds `firstCategoryAds` (a category
// with room left is needed to reach the ad entry). Ads are dated `today`,
// so the start-up's purge keeps them all.
AdStore FullAdStore(const std::string& today, int firstCategoryAds = maxAdsPerCategory);

void WriteCategoryFile(const NodeDirectory& files, const CategoryTable& table);

// Writes the default language file, the eight categories, the full ad
// store and a drop file for a caller on COM1 into `directory`.
void WriteFullNodeDirectory(const std::filesystem::path& directory, const std::string& today,
                            int firstCategoryAds = maxAdsPerCategory);

// The data files of a first run's defaults: four categories, no ads.
void WriteDefaultDataFiles(const std::filesystem::path& directory);

// The same with a drop file for a caller on COM1.
void WriteDefaultNodeDirectory(const std::filesystem::path& directory);

// The door's tables loaded from a node directory, as its start-up loads them.
void LoadTables(DoorContext& context, const NodeDirectory& files);

}  // namespace zelphoria::bench
