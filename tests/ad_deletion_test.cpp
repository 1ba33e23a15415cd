/*
 * Checks DeleteAd by filling a category with numbered ads, keeping a copy of the store, deleting
 * one slot and comparing the result with the copy. Together the tests require that the last ad
 * fills the gap, that the count falls by one, that the slots above it are blank and that another
 * category keeps its ads.
 */
#include "data/ad_deletion.h"

#include <gtest/gtest.h>

#include <string>

namespace zelphoria::testing {
namespace {

// A category filled with `count` ads whose author names their first slot.
AdStore StoreWith(int category, int count) {
  AdStore store;
  AdCategory& ads = store.category(category);
  ads.adCount = count;
  for (int s = 1; s <= count; ++s) {
    const std::string n = std::to_string(s);
    // Slot 12 gets "author 12" and the date 01-02-2026. The dates repeat every ten slots, so the
    // other fields tell the ads apart.
    ads.slot(s).fields = {"",           "author " + n, "line1 " + n,
                          "line2 " + n, "line3 " + n,  "01-0" + std::to_string(s % 10) + "-2026"};
  }
  return store;
}

// Starts just above the current adCount, so the slot freed by a deletion is checked too.
void ExpectBlankAbove(const AdCategory& ads) {
  for (int s = ads.adCount + 1; s <= maxAdsPerCategory; ++s) {
    for (int f = 1; f <= adFieldCount; ++f) {
      EXPECT_TRUE(ads.slot(s).field(f).empty()) << "slot " << s << " field " << f;
    }
  }
}

// The only ad, one of five and the last of a full category.
TEST(DeleteAd, TheLastAdMovesNothing) {
  struct Case {
    int category;
    int count;
  };
  for (const Case c : {Case{3, 1}, Case{1, 5}, Case{1, maxAdsPerCategory}}) {
    AdStore store = StoreWith(c.category, c.count);
    const AdStore before = store;
    DeleteAd(store, c.category, c.count);
    const AdCategory& ads = store.category(c.category);
    EXPECT_EQ(ads.adCount, c.count - 1);
    // With a single ad this loop does not run; the count and the blank slots are then the whole
    // check.
    for (int s = 1; s < c.count; ++s) {
      EXPECT_EQ(ads.slot(s).fields, before.category(c.category).slot(s).fields) << c.count;
    }
    ExpectBlankAbove(ads);
  }
}

TEST(DeleteAd, AMiddleAdOfAFullCategoryIsReplacedByTheLast) {
  AdStore store = StoreWith(8, maxAdsPerCategory);
  const AdStore before = store;
  DeleteAd(store, 8, 2);
  const AdCategory& ads = store.category(8);
  EXPECT_EQ(ads.adCount, 49);
  EXPECT_EQ(ads.slot(2).fields, before.category(8).slot(50).fields);
  for (int s = 1; s <= 49; ++s) {
    if (s == 2) continue;
    EXPECT_EQ(ads.slot(s).fields, before.category(8).slot(s).fields) << s;
  }
  ExpectBlankAbove(ads);
}

TEST(DeleteAd, LeavesOtherCategoriesAlone) {
  AdStore store = StoreWith(1, 3);
  // StoreWith fills one category per store, so the second category is copied over from another
  // store.
  store.category(2) = StoreWith(2, 2).category(2);
  const AdCategory other = store.category(2);
  DeleteAd(store, 1, 1);
  EXPECT_EQ(store.category(2).adCount, 2);
  EXPECT_EQ(store.category(2).slot(1).fields, other.slot(1).fields);
}

}  // namespace
}  // namespace zelphoria::testing
