#pragma once
// Ads and zelpa.dat bytes built as the door builds them, for tests that fill
// a store or start the door with ads already posted.

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "base/ad_store.h"

namespace zelphoria {

// Ads as a failed comparison shows them: each category's count and ads.
void PrintTo(const Ad& ad, std::ostream* out);

void PrintTo(const AdCategory& ads, std::ostream* out);

void PrintTo(const AdStore& store, std::ostream* out);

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
Ad MakeAd(const PostedAd& posted);

Ad MakeAd(const std::string& author, const std::string& line1, const std::string& line2 = "",
          const std::string& line3 = "", const std::string& date = "12-01-2026");

// Puts `ad` into the next free slot of `category`.
void AddAd(AdStore& store, int category, const Ad& ad);

// The ad that slot `slot` of a filled category holds: author "Author
// <slot>", text lines "Ad <slot> line <n>".
Ad FilledAd(int slot, const std::string& date = "06-01-2026");

// Adds `count` filled ads to `category`, numbered on from the ads it holds.
void FillCategory(AdStore& store, int category, int count, const std::string& date = "06-01-2026");

// The header line of a category's record: " c ", blanks to column 15,
// " n ", CR LF.
std::string RecordHeader(int category, int adCount);

// One record per category, in order (at most 9 categories of at most 99
// ads, so each header number takes its three bytes).
std::string AdStoreFile(const std::vector<std::vector<PostedAd>>& categories);

}  // namespace zelphoria::testing
