#pragma once

#include "data/load_result.h"
#include "text/language_table.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char languageFileName[] = "zelplng.dat";

LoadResult LoadLanguageTable(const NodeDirectory& files, LanguageTable& table);
void WriteDefaultLanguageFile(const NodeDirectory& files);

}  // namespace zelphoria
