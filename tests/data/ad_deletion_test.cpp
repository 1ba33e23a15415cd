/*
 * Checks that deleting an ad moves the last ad of its category into the freed slot, clears the
 * slot it came from and lowers the count by one. The first two tests edit a copy of the store by
 * hand and compare whole stores, so a stray change anywhere fails them.
 */
#include "data/ad_deletion.h"

#include <gtest/gtest.h>

#include <string>

#include "ad_store_fixture.h"

namespace zelphoria::testing {
namespace {

// A category filled with `count` ads, each different.
AdStore StoreWith(int category, int count) {
  AdStore store;
  FillCategory(store, category, count);
  return store;
}

// The only ad, one of five and the last of a full category.
TEST(DeleteAd, TheLastAdMovesNothing) {
  struct Case {
    int category;
    int count;
  };
  for (const Case c : {Case{3, 1}, Case{1, 5}, Case{1, maxAdsPerCategory}}) {
    AdStore store = StoreWith(c.category, c.count);
    AdStore expected = store;
    expected.category(c.category).slot(c.count) = Ad{};
    --expected.category(c.category).adCount;
    DeleteAd(store, c.category, c.count);
    EXPECT_EQ(store, expected) << c.count << " ads";
  }
}

TEST(DeleteAd, AMiddleAdOfAFullCategoryIsReplacedByTheLast) {
  AdStore store = StoreWith(8, maxAdsPerCategory);
  AdStore expected = store;
  AdCategory& ads = expected.category(8);
  // Slots count from 1, so the last of 50 ads is in slot 50; the other 48 keep their places.
  ads.slot(2) = ads.slot(50);
  ads.slot(50) = Ad{};
  ads.adCount = 49;
  DeleteAd(store, 8, 2);
  EXPECT_EQ(store, expected);
}

TEST(DeleteAd, LeavesOtherCategoriesAlone) {
  AdStore store = StoreWith(1, 3);
  store.category(2) = StoreWith(2, 2).category(2);
  const AdCategory other = store.category(2);
  DeleteAd(store, 1, 1);
  EXPECT_EQ(store.category(2), other);
}

}  // namespace
}  // namespace zelphoria::testing
