#pragma once

#include <optional>
#include <string_view>

#include "base/language_table.h"
#include "data/file_fault.h"
#include "data/load_result.h"

namespace zelphoria {

class NodeDirectory;

inline constexpr char languageFileName[] = "zelplng.dat";

LoadResult LoadLanguageTable(const NodeDirectory& files, LanguageTable& table);
void WriteDefaultLanguageFile(const NodeDirectory& files);
// What LoadLanguageTable would find wrong with the bytes; nothing when
// they are sound. Reads only the bytes given.
std::optional<FileFault> ExamineLanguageFile(std::string_view bytes);

}  // namespace zelphoria
