#pragma once

#include "ad_store.h"
#include "category_table.h"
#include "data/load_result.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char adStoreFileName[] = "zelpa.dat";

// Reads the records of categories 1 to categoryCount.
LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories, AdStore& store);
void WriteEmptyAdStore(const NodeDirectory& files, const CategoryTable& categories);
// Writes the whole store: one record per category 1 to categoryCount.
void SaveAdStore(const NodeDirectory& files, const CategoryTable& categories, const AdStore& store);

}  // namespace zelphoria
