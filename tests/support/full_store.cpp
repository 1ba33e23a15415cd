#include "full_store.h"

namespace zelphoria::bench {

std::string FilledTo(std::string text, int length) {
  static constexpr char filler[] = "abcdefghijklmnopqrstuvwxyz";
  for (std::size_t i = 0; text.size() < static_cast<std::size_t>(length); ++i) {
    text += filler[i % (sizeof filler - 1)];
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

CategoryTable FullCategories() {
  CategoryTable table;
  table.categoryCount = maxCategories;
  for (int c = 1; c <= maxCategories; ++c) {
    std::string name = "Category ";
    table.category(c) = {name.append(std::to_string(c)), static_cast<float>(expiryDays)};
  }
  return table;
}

Ad FullAd(const std::string& author, const std::string& number, const std::string& today) {
  const auto line = [&number](int n) {
    return FilledTo("Ad " + number + " line " + std::to_string(n) + ": ", fullLineLength);
  };
  return testing::MakeAd(FilledTo(author, fullNameLength), line(1), line(2), line(3), today);
}

AdStore FullAdStore(const std::string& today, int firstCategoryAds) {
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

void WriteCategoryFile(const NodeDirectory& files, const CategoryTable& table) {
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

void WriteFullNodeDirectory(const std::filesystem::path& directory, const std::string& today,
                            int firstCategoryAds) {
  const NodeDirectory files(directory);
  WriteDefaultLanguageFile(files);
  const CategoryTable categories = FullCategories();
  WriteCategoryFile(files, categories);
  SaveAdStore(files, categories, FullAdStore(today, firstCategoryAds));
  std::ofstream(directory / "DORINFO1.DEF", std::ios::binary) << testing::DropFile("COM1");
}

void WriteDefaultDataFiles(const std::filesystem::path& directory) {
  const NodeDirectory files(directory);
  WriteDefaultLanguageFile(files);
  WriteDefaultCategoryFile(files);
  CategoryTable categories;
  LoadCategoryTable(files, categories);
  SaveAdStore(files, categories, *std::make_unique<AdStore>());
}

void WriteDefaultNodeDirectory(const std::filesystem::path& directory) {
  WriteDefaultDataFiles(directory);
  std::ofstream(directory / "DORINFO1.DEF", std::ios::binary) << testing::DropFile("COM1");
}

void LoadTables(DoorContext& context, const NodeDirectory& files) {
  LoadLanguageTable(files, context.language);
  LoadCategoryTable(files, context.categories);
  LoadAdStore(files, context.categories, context.ads, context.adsStamp);
}

}  // namespace zelphoria::bench
