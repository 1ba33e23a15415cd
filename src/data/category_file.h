#pragma once

#include "data/load_result.h"
#include "text/category_table.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char categoryFileName[] = "zelpc.dat";

LoadResult LoadCategoryTable(const NodeDirectory& files, CategoryTable& table);
void WriteDefaultCategoryFile(const NodeDirectory& files);

}  // namespace zelphoria
