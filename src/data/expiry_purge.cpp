#include "data/expiry_purge.h"

#include <string>

#include "base/calendar.h"
#include "base/characters.h"
#include "data/ad_deletion.h"

namespace zelphoria {
namespace {

// A month counts as 30.4 days, held as the nearest single-precision value.
constexpr float daysPerMonth = 30.4f;
constexpr float daysPerYearChange = 365.0f;

// `length` characters from `start`; characters beyond the end are absent.
std::string_view Characters(std::string_view text, std::size_t start, std::size_t length) {
  return start < text.size() ? text.substr(start, length) : std::string_view();
}

std::string_view LastTwo(std::string_view text) {
  return text.size() > 2 ? text.substr(text.size() - 2) : text;
}

// The leading number of a short text after any blanks: an optional sign,
// then digits; 0 when there is none.
int LeadingWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int sign = 1;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    if (text[i] == '-') sign = -1;
    ++i;
  }
  int value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  return sign * value;
}

// One step of the reckoning: formed exactly, then rounded to single
// precision. The rounding at each step decides ages that land on a whole
// number: an ad of 01-10 is exactly 152 days old on 06-10, and would fall
// just short of it if the steps were summed in double precision.
float Step(float age, float factor, int number) {
  return static_cast<float>(static_cast<double>(age) +
                            static_cast<double>(factor) * static_cast<double>(number));
}

}  // namespace

float AdAge(std::string_view postingDate, std::string_view today) {
  float age = 0.0f;
  if (LastTwo(postingDate) != LastTwo(today)) age = daysPerYearChange;
  age = Step(age, -daysPerMonth, LeadingWholeNumber(Characters(postingDate, 0, 2)));
  age = Step(age, daysPerMonth, LeadingWholeNumber(Characters(today, 0, 2)));
  age = Step(age, -1.0f, LeadingWholeNumber(Characters(postingDate, 3, 2)));
  age = Step(age, 1.0f, LeadingWholeNumber(Characters(today, 3, 2)));
  return age;
}

bool HasExpired(float expiryDays, std::string_view postingDate, std::string_view today) {
  return expiryDays <= AdAge(postingDate, today);
}

int PurgeExpiredAds(const CategoryTable& categories, AdStore& store, Calendar& calendar) {
  int purged = 0;
  for (int c = 1; c <= categories.categoryCount; ++c) {
    const float expiryDays = categories.category(c).expiryDays;
    AdCategory& ads = store.category(c);
    int s = 1;
    while (s <= ads.adCount) {
      if (HasExpired(expiryDays, ads.slot(s).postingDate(), calendar.Today())) {
        // The slot now holds the former last ad, not yet examined.
        DeleteAd(store, c, s);
        ++purged;
      } else {
        ++s;
      }
    }
  }
  return purged;
}

}  // namespace zelphoria
