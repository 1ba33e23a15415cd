#include "ad_store_fixture.h"

namespace zelphoria {

void PrintTo(const Ad& ad, std::ostream* out) {
  *out << "{";
  for (int f = 1; f <= adFieldCount; ++f) *out << (f > 1 ? ", " : "") << '"' << ad.field(f) << '"';
  *out << "}";
}

void PrintTo(const AdCategory& ads, std::ostream* out) {
  *out << ads.adCount << " ads";
  for (int s = 1; s <= maxAdsPerCategory; ++s) {
    if (s > ads.adCount && ads.slot(s) == Ad{}) continue;
    *out << "\n    slot " << s << ": ";
    PrintTo(ads.slot(s), out);
  }
}

void PrintTo(const AdStore& store, std::ostream* out) {
  for (int c = 1; c <= maxCategories; ++c) {
    *out << "\n  category " << c << ": ";
    PrintTo(store.category(c), out);
  }
}

}  // namespace zelphoria

namespace zelphoria::testing {

Ad MakeAd(const PostedAd& posted) {
  Ad ad;
  ad.field(1) = posted.author;
  ad.field(2) = posted.line1;
  ad.field(3) = posted.line2;
  ad.field(4) = posted.line3;
  ad.field(5) = posted.date;
  return ad;
}

Ad MakeAd(const std::string& author, const std::string& line1, const std::string& line2,
          const std::string& line3, const std::string& date) {
  return MakeAd(PostedAd{author, line1, line2, line3, date});
}

void AddAd(AdStore& store, int category, const Ad& ad) {
  AdCategory& ads = store.category(category);
  ads.slot(++ads.adCount) = ad;
}

Ad FilledAd(int slot, const std::string& date) {
  const std::string n = std::to_string(slot);
  return MakeAd("Author " + n, "Ad " + n + " line 1", "Ad " + n + " line 2", "Ad " + n + " line 3",
                date);
}

void FillCategory(AdStore& store, int category, int count, const std::string& date) {
  const int first = store.category(category).adCount + 1;
  for (int s = first; s < first + count; ++s) AddAd(store, category, FilledAd(s, date));
}

std::string RecordHeader(int category, int adCount) {
  std::string header = " ";
  header.append(std::to_string(category)).append(" ").append(11, ' ').append(" ");
  return header.append(std::to_string(adCount)).append(" \r\n");
}

std::string AdStoreFile(const std::vector<std::vector<PostedAd>>& categories) {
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
