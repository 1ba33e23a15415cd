#pragma once

#include <array>
#include <string>

#include "base/category_table.h"

namespace zelphoria {

constexpr int maxAdsPerCategory = 50;
constexpr int adFieldCount = 5;

// One ad: field 1 the author (`userName`), fields 2 to 4 the three text
// lines, field 5 the posting date as MM-DD-YYYY. An empty author means the
// slot holds no ad.
struct Ad {
  std::array<std::string, adFieldCount + 1> fields;  // index 0 unused

  const std::string& field(int f) const { return fields.at(static_cast<std::size_t>(f)); }
  std::string& field(int f) { return fields.at(static_cast<std::size_t>(f)); }
  const std::string& author() const { return field(1); }
  const std::string& textLine(int n) const { return field(n + 1); }  // n = 1 to 3
  const std::string& postingDate() const { return field(5); }
  bool empty() const { return author().empty(); }
  bool operator==(const Ad&) const = default;
};

struct AdCategory {
  int adCount = 0;                              // ads fill slots 1 to adCount without gaps
  std::array<Ad, maxAdsPerCategory + 1> slots;  // index 0 unused

  const Ad& slot(int s) const { return slots.at(static_cast<std::size_t>(s)); }
  Ad& slot(int s) { return slots.at(static_cast<std::size_t>(s)); }
  bool operator==(const AdCategory&) const = default;
};

struct AdStore {
  std::array<AdCategory, maxCategories + 1> categories;  // index 0 unused

  const AdCategory& category(int c) const { return categories.at(static_cast<std::size_t>(c)); }
  AdCategory& category(int c) { return categories.at(static_cast<std::size_t>(c)); }
  bool operator==(const AdStore&) const = default;
};

// 100 x category + slot, as the board prints it and Remove Ad takes it.
inline int AdNumber(int category, int slot) { return 100 * category + slot; }

}  // namespace zelphoria
