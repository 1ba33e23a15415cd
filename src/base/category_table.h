#pragma once

#include <array>
#include <string>

namespace zelphoria {

constexpr int maxCategories = 8;

struct Category {
  std::string categoryName;
  float expiryDays = 0.0f;
};

struct CategoryTable {
  int categoryCount = 0;                               // 0 to maxCategories
  std::array<Category, maxCategories + 1> categories;  // index 0 unused

  const Category& category(int c) const { return categories.at(static_cast<std::size_t>(c)); }
  Category& category(int c) { return categories.at(static_cast<std::size_t>(c)); }
};

}  // namespace zelphoria
