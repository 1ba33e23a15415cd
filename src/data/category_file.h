#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/category_table.h"
#include "data/file_fault.h"
#include "data/load_result.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char categoryFileName[] = "zelpc.dat";

LoadResult LoadCategoryTable(const NodeDirectory& files, CategoryTable& table);
void WriteDefaultCategoryFile(const NodeDirectory& files);
// The bytes WriteDefaultCategoryFile writes.
std::string DefaultCategoryFileBytes();
// Fills `table` from the bytes as LoadCategoryTable does; says what it
// would find wrong with them, nothing when they are sound. Reads only the
// bytes given.
std::optional<FileFault> ExamineCategoryFile(std::string_view bytes, CategoryTable& table);

}  // namespace zelphoria
