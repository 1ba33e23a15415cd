#pragma once
// Ads and zelpa.dat bytes built as the door builds them, for tests that fill
// a store or start the door with ads already posted.

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "text/ad_store.h"

namespace zelphoria {

// Ads as a failed comparison shows them: each category's count and ads.
inline void PrintTo(const Ad& ad, std::ostream* out) {
  *out << "{";
  for (int f = 1; f <= adFieldCount; ++f) *out << (f > 1 ? ", " : "") << '"' << ad.field(f) << '"';
  *out << "}";
}

inline void PrintTo(const AdCategory& ads, std::ostream* out) {
  *out << ads.adCount << " ads";
  for (int s = 1; s <= maxAdsPerCategory; ++s) {
    if (s > ads.adCount && ads.slot(s) == Ad{}) continue;
    *out << "\n    slot " << s << ": ";
    PrintTo(ads.slot(s), out);
  }
}

inline void PrintTo(const AdStore& store, std::ostream* out) {
  for (int c = 1; c <= maxCategories; ++c) {
    *out << "\n  category " << c << ": ";
    PrintTo(store.category(c), out);
  }
}

}  // namespace zelphoria

namespace zelphoria::testing {

struct PostedAd {
  std::string author;
  std::string line1;
  std::string line2;
  std::string line3;
  std::string date;
};

// An ad as the store holds it.
inline Ad MakeAd(const PostedAd& posted) {
  Ad ad;
  ad.field(1) = posted.author;
  ad.field(2) = posted.line1;
  ad.field(3) = posted.line2;
  ad.field(4) = posted.line3;
  ad.field(5) = posted.date;
  return ad;
}

inline Ad MakeAd(const std::string& author, const std::string& line1, const std::string& line2 = "",
                 const std::string& line3 = "", const std::string& date = "12-01-2026") {
  return MakeAd(PostedAd{author, line1, line2, line3, date});
}

// Puts `ad` into the next free slot of `category`.
inline void AddAd(AdStore& store, int category, const Ad& ad) {
  AdCategory& ads = store.category(category);
  ads.slot(++ads.adCount) = ad;
}

// The ad that slot `slot` of a filled category holds: author "Author
// <slot>", text lines "Ad <slot> line <n>".
inline Ad FilledAd(int slot, const std::string& date = "06-01-2026") {
  const std::string n = std::to_string(slot);
  return MakeAd("Author " + n, "Ad " + n + " line 1", "Ad " + n + " line 2", "Ad " + n + " line 3",
                date);
}

// Adds `count` filled ads to `category`, numbered on from the ads it holds.
inline void FillCategory(AdStore& store, int category, int count,
                         const std::string& date = "06-01-2026") {
  const int first = store.category(category).adCount + 1;
  for (int s = first; s < first + count; ++s) AddAd(store, category, FilledAd(s, date));
}

// The header line of a category's record: " c ", blanks to column 15,
// " n ", CR LF.
inline std::string RecordHeader(int category, int adCount) {
  return " " + std::to_string(category) + " " + std::string(11, ' ') + " " +
         std::to_string(adCount) + " \r\n";
}

// One record per category, in order (at most 9 categories of at most 99
// ads, so each header number takes its three bytes).
inline std::string AdStoreFile(const std::vector<std::vector<PostedAd>>& categories) {
  std::string file;
  int number = 0;
  for (const auto& ads : categories) {
    file += RecordHeader(++number, static_cast<int>(ads.size()));
    for (const PostedAd& ad : ads) {
      for (const std::string* field : {&ad.author, &ad.line1, &ad.line2, &ad.line3, &ad.date}) {
        file += *field + "\r\n";
      }
    }
    file += ";\r\n";
  }
  return file;
}

}  // namespace zelphoria::testing
