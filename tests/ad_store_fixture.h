#pragma once
// Ads and zelpa.dat bytes built as the door builds them, for tests that fill
// a store or start the door with ads already posted.

#include <initializer_list>
#include <string>
#include <vector>

#include "ad_store.h"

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
