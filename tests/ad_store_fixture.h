#pragma once
// A zelpa.dat written as the door writes it, for tests that start the door
// with ads already posted.

#include <string>
#include <vector>

namespace zelphoria::testing {

struct PostedAd {
  std::string author;
  std::string line1;
  std::string line2;
  std::string line3;
  std::string date;
};

// One record per category, in order (at most 9 categories of at most 99
// ads, so each header number takes its three bytes).
inline std::string AdStoreFile(const std::vector<std::vector<PostedAd>>& categories) {
  std::string file;
  int number = 0;
  for (const auto& ads : categories) {
    ++number;
    file += " " + std::to_string(number) + " " + std::string(11, ' ') + " " +
            std::to_string(ads.size()) + " \r\n";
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
