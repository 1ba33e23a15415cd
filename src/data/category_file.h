#pragma once

#include "category_table.h"
#include "data/load_result.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char categoryFileName[] = "zelpc.dat";

LoadResult LoadCategoryTable(const NodeDirectory& files, CategoryTable& table);
void WriteDefaultCategoryFile(const NodeDirectory& files);

}  // namespace zelphoria
