#include "kit/kit_store.h"

#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/damaged_file.h"
#include "data/node_directory.h"
#include "terminal/host.h"

namespace zelphoria {
namespace {

StoreTransaction TransactionOf(const NodeDirectory& files, const CategoryTable& categories,
                               Clock& clock) {
  return StoreTransaction(files, categories, DamagedStore::refuse, &clock);
}

}  // namespace

CategoryTable ReadCategoriesForCommand(const NodeDirectory& files) {
  const FileContents contents = files.ReadStampedFile(categoryFileName);
  if (!contents.bytes && contents.stamp.exists) {
    RefuseFile(files, categoryFileName, CannotBeRead(contents.error));
  }
  if (!contents.bytes) {
    RefuseFile(files, categoryFileName, "is missing (a door writes the default categories)");
  }
  CategoryTable table;
  if (const auto fault = ExamineCategoryFile(*contents.bytes, table)) {
    RefuseFile(files, categoryFileName, DamagedAtLine(*contents.bytes, *fault));
  }
  return table;
}

AdStore ReadStoreForCommand(const NodeDirectory& files, const CategoryTable& categories,
                            Clock& clock) {
  return TransactionOf(files, categories, clock)
      .ReadToChange(files.ReadStampedFile(adStoreFileName))
      .ads;
}

StoreChange ChangeStoreFromShell(const NodeDirectory& files, const CategoryTable& categories,
                                 Clock& clock, const AdStoreChange& change, const LockWait& wait) {
  return TransactionOf(files, categories, clock).Run(change, wait);
}

int CountAds(const CategoryTable& categories, const AdStore& store) {
  int count = 0;
  for (int c = 1; c <= categories.categoryCount; ++c) count += store.category(c).adCount;
  return count;
}

}  // namespace zelphoria
