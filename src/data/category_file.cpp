#include "data/category_file.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/text_fields.h"
#include "data/ad_store_file.h"
#include "data/damaged_file.h"
#include "data/node_directory.h"

namespace zelphoria {
namespace {

constexpr int defaultCategoryCount = 4;
constexpr int defaultExpiryDays = 120;

// The count's whole part, limited to 0 to maxCategories.
int CategoryCount(double count) {
  if (count > maxCategories) return maxCategories;
  if (!(count >= 1)) return 0;
  return static_cast<int>(std::floor(count));
}

// Converts without undefined behaviour for ages beyond single precision.
float ExpiryDays(double days) {
  constexpr double largest = std::numeric_limits<float>::max();
  if (days > largest) return std::numeric_limits<float>::infinity();
  if (days < -largest) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(days);
}

// Fills `table` from the file. Returns what is wrong with it when the data
// ends before the last category the count promises, "" when nothing is;
// `at` is where the reading found it.
std::string ReadCategories(std::string_view bytes, CategoryTable& table, std::size_t& at) {
  TextReader reader(bytes, LineEnds::asSaved);
  at = reader.position();
  const auto count = reader.ReadNumberField();
  if (!count) return "holds no category count";
  table.categoryCount = CategoryCount(*count);
  for (int c = 1; c <= table.categoryCount; ++c) {
    at = reader.position();
    auto name = reader.ReadField();
    const auto days = name ? reader.ReadNumberField() : std::nullopt;
    if (!days)
      return "holds fewer categories than its count of " + std::to_string(table.categoryCount);
    table.category(c) = {std::move(*name), ExpiryDays(*days)};
  }
  return "";
}

std::string ReadCategories(std::string_view bytes, CategoryTable& table) {
  std::size_t at = 0;
  return ReadCategories(bytes, table, at);
}

}  // namespace

LoadResult LoadCategoryTable(const NodeDirectory& files, CategoryTable& table) {
  table = CategoryTable{};
  const FileContents contents = files.ReadStampedFile(categoryFileName);
  const std::string damage =
      contents.bytes ? ReadCategories(*contents.bytes, table) : CannotBeRead(contents.error);
  if (damage.empty()) return LoadResult::loaded;
  table = CategoryTable{};
  // A file that is there but unreadable or short is the operator's work:
  // it is kept before the defaults take its place.
  if (contents.stamp.exists) {
    std::string replacement = "the four default categories take its place";
    // The defaults may have fewer categories than the store holds, and a
    // save writes only the table's categories: the ads of the others are
    // kept too, until the operator mends the category file.
    if (files.Stamp(adStoreFileName).exists) {
      replacement += "; " + std::string(adStoreFileName) + " is kept in " +
                     KeepBackupOf(files, adStoreFileName) + " too, for the ads of other categories";
    }
    KeepDamagedFile(files, categoryFileName, damage, replacement);
  }
  WriteDefaultCategoryFile(files);
  return LoadResult::defaultsWritten;
}

std::optional<FileFault> ExamineCategoryFile(std::string_view bytes, CategoryTable& table) {
  table = CategoryTable{};
  std::size_t at = 0;
  std::string damage = ReadCategories(bytes, table, at);
  if (damage.empty()) return std::nullopt;
  return FileFault{std::move(damage), at};
}

void WriteDefaultCategoryFile(const NodeDirectory& files) {
  files.WriteFile(categoryFileName, DefaultCategoryFileBytes());
}

std::string DefaultCategoryFileBytes() {
  TextWriter writer;
  writer.WriteNumber(defaultCategoryCount);
  writer.EndLine();
  for (int c = 1; c <= defaultCategoryCount; ++c) {
    std::string name = "Category ";
    writer.WriteLine(name.append(std::to_string(c)));
    writer.WriteNumber(defaultExpiryDays);
    writer.EndLine();
  }
  return writer.bytes();
}

}  // namespace zelphoria
