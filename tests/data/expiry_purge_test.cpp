#include "data/expiry_purge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "fake_host.h"

namespace zelphoria::testing {
namespace {

struct AgeCase {
  const char* posted;
  const char* today;
  double age;  // the exact single-precision result, widened
};

TEST(AdAge, ReckonsInSinglePrecisionStepByStep) {
  // From 12-20-2025 to 01-05-2026 the sum is 365 - 11 * 30.4 - 15, or about 15.6. A change of year
  // adds 365 once, however many years lie between, so 2024 to 2026 also gives 365.
  const std::vector<AgeCase> cases = {
      {"01-15-2026", "05-15-2026", 121.5999984741211},  // the float nearest 121.6
      {"01-15-2026", "05-13-2026", 119.5999984741211},
      {"01-10-2026", "06-10-2026", 152.0},  // only with rounding at each step
      {"12-20-2025", "01-05-2026", 15.600004196166992},
      {"11-10-2025", "01-10-2026", 61.000003814697266},
      {"05-17-2025", "05-17-2026", 365.0},
      {"05-17-2024", "05-17-2026", 365.0},
      {"05-17-2027", "05-17-2026", 365.0},  // a clock set back is a change of year too
  };
  for (const AgeCase& c : cases) {
    // The comparison is exact, so a sum done in double or in another order can fail here.
    EXPECT_EQ(static_cast<double>(AdAge(c.posted, c.today)), c.age)
        << c.posted << " on " << c.today;
  }
}

TEST(AdAge, SameDayIsZeroOrAFewMillionthsOff) {
  // Month by month: 0 exactly, just above 0, or just below 0.
  const std::string sign = "00+0-+-0--++";
  for (int month = 1; month <= 12; ++month) {
    std::string date = month < 10 ? "0" : "";
    date.append(std::to_string(month)).append("-17-2026");
    const float age = AdAge(date, date);
    const char want = sign[static_cast<std::size_t>(month - 1)];
    const char got = age == 0.0f ? '0' : (age > 0.0f ? '+' : '-');
    EXPECT_EQ(got, want) << date << " " << age;
    EXPECT_LT(std::fabs(age), 1e-5f) << date;
  }
}

TEST(AdAge, ShortOrOddDatesCountMissingCharactersAsAbsent) {
  EXPECT_EQ(AdAge("", "01-01-2026"), 365.0f + 30.4f + 1.0f);
  EXPECT_EQ(AdAge(" 1- 2-2026", "01-02-2026"), 0.0f);  // blanks before the number
  EXPECT_EQ(AdAge("xx-yy-2026", "01-01-2026"), static_cast<float>(30.4f + 1.0f));
}

CategoryTable OneCategory(float expiryDays, int count = 1) {
  CategoryTable table;
  table.categoryCount = count;
  for (int c = 1; c <= count; ++c) table.category(c) = {"Things", expiryDays};
  return table;
}

TEST(PurgeExpiredAds, AnAgeEqualToTheExpiryAgeExpires) {
  struct Case {
    const char* posted;
    const char* today;
    float expiryDays;
    bool removed;
  };
  // Four months make 121.6 days, which reaches 120, while two days fewer make 119.6, which does
  // not. The limits of 152 and 61 are met only by the float results listed above, 152 exactly and
  // just over 61.
  const std::vector<Case> cases = {
      {"01-15-2026", "05-15-2026", 120, true},   {"01-15-2026", "05-13-2026", 120, false},
      {"01-10-2026", "06-10-2026", 152, true},   {"11-10-2025", "01-10-2026", 61, true},
      {"03-17-2026", "03-17-2026", 0, true},     {"05-17-2026", "05-17-2026", 0, false},
      {"05-17-2026", "05-17-2026", 0.5f, false}, {"01-01-2026", "01-02-2026", 1.5f, false},
  };
  for (const Case& c : cases) {
    AdStore store;
    AddAd(store, 1, MakeAd("Ann Lee", "a", "b", "c", c.posted));
    FakeClock clock;
    clock.today = c.today;
    PurgeExpiredAds(OneCategory(c.expiryDays), store, clock);
    EXPECT_EQ(store.category(1).adCount, c.removed ? 0 : 1)
        << c.posted << " on " << c.today << " expiring at " << c.expiryDays;
  }
}

TEST(PurgeExpiredAds, TheMovedAdIsExaminedInTheFreedSlot) {
  AdStore store;
  // This ad is 5 * 30.4 + 14 = 166 days old and goes; "third" moves from slot 3 into slot 1, and
  // "second" stays in slot 2.
  AddAd(store, 1, MakeAd("old", "a", "b", "c", "01-01-2026"));
  AddAd(store, 1, MakeAd("second", "a", "b", "c", "06-01-2026"));
  AddAd(store, 1, MakeAd("third", "a", "b", "c", "06-10-2026"));
  FakeClock clock;
  clock.today = "06-15-2026";
  PurgeExpiredAds(OneCategory(120), store, clock);
  const AdCategory& ads = store.category(1);
  EXPECT_EQ(ads.adCount, 2);
  EXPECT_EQ(ads.slot(1).author(), "third");
  EXPECT_EQ(ads.slot(2).author(), "second");
  EXPECT_TRUE(ads.slot(3).empty());
}

// After a deletion the same slot must be looked at again. Moving on each time would skip the ad
// just moved in and leave 25 of the 50.
TEST(PurgeExpiredAds, EveryAdExpiredEmptiesTheCategoryInOnePass) {
  AdStore store;
  for (int i = 0; i < maxAdsPerCategory; ++i)
    AddAd(store, 2, MakeAd("x", "a", "b", "c", "01-01-2025"));
  FakeClock clock;
  PurgeExpiredAds(OneCategory(120, 2), store, clock);
  EXPECT_EQ(store.category(2), AdCategory{});
}

TEST(PurgeExpiredAds, LeavesCategoriesBeyondTheTableAlone) {
  AdStore store;
  AddAd(store, 1, MakeAd("kept", "a", "b", "c", "06-15-2026"));
  // The change of year alone makes this ad at least 365 days old, so only its place beyond the
  // table's two categories saves it.
  AddAd(store, 3, MakeAd("beyond", "a", "b", "c", "01-01-2020"));
  FakeClock clock;
  PurgeExpiredAds(OneCategory(120, 2), store, clock);
  EXPECT_EQ(store.category(1).adCount, 1);
  EXPECT_EQ(store.category(3).adCount, 1);
}

}  // namespace
}  // namespace zelphoria::testing
