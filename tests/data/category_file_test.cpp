#include "data/category_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "data/node_directory.h"
#include "default_file_bytes.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

TEST(CategoryFile, MissingFileGetsTheDefaultBytesWhichThenLoad) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  CategoryTable table;
  EXPECT_EQ(LoadCategoryTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelpc.dat"), defaultCategoryBytes);

  EXPECT_EQ(LoadCategoryTable(files, table), LoadResult::loaded);
  ASSERT_EQ(table.categoryCount, 4);
  for (int c = 1; c <= 4; ++c) {
    std::string name = "Category ";
    EXPECT_EQ(table.category(c).categoryName, name.append(std::to_string(c)));
    EXPECT_EQ(table.category(c).expiryDays, 120.0f);
  }
}

// Count lines followed by enough categories "Name n", expiring at n days.
std::string CategoryFile(const std::string& countLine, int categories) {
  std::string bytes = countLine + "\r\n";
  for (int c = 1; c <= categories; ++c) {
    bytes += "Name " + std::to_string(c) + "\r\n" + std::to_string(c) + "\r\n";
  }
  return bytes;
}

TEST(CategoryFile, CountIsItsWholePartLimitedToEight) {
  struct Case {
    const char* count;
    int categoriesInFile;
    int categoryCount;
  };
  // Reading stops at the first character that cannot continue a plain number, so "1e3" gives 1 and
  // "x" gives 0. Fractions are cut, not rounded: 2.7 gives 2. Negative counts become 0 and 12
  // becomes 8; categories in the file beyond the resulting count are ignored, as with "3" over
  // five of them.
  const std::vector<Case> cases = {
      {"12", 12, 8}, {" 8 ", 8, 8}, {"3", 5, 3},  {"0", 0, 0},   {"-3", 0, 0},
      {"2.7", 2, 2}, {"0.5", 0, 0}, {"07", 7, 7}, {"1e3", 1, 1}, {"x", 0, 0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string bytes = CategoryFile(c.count, c.categoriesInFile);
    dir.Write("zelpc.dat", bytes);
    CategoryTable table;
    ASSERT_EQ(LoadCategoryTable(NodeDirectory(dir.path()), table), LoadResult::loaded) << c.count;
    EXPECT_EQ(table.categoryCount, c.categoryCount) << c.count;
    for (int n = 1; n <= table.categoryCount; ++n) {
      EXPECT_EQ(table.category(n).categoryName, "Name " + std::to_string(n));
      EXPECT_EQ(table.category(n).expiryDays, static_cast<float>(n));
    }
    EXPECT_EQ(dir.Read("zelpc.dat"), bytes);  // never written back
  }
}

TEST(CategoryFile, NamesAndAgesAsFieldsRead) {
  struct Case {
    const char* bytes;
    const char* name;
    float expiryDays;
  };
  // An unquoted comma ends the name, so "For sale, cheap" leaves " cheap" as the age, which reads
  // as 0, and the 30 is never reached. Quotes keep the comma in the name. Blanks before a name are
  // dropped but those after it stay. In the last case the LF vanishes and the comma ends the name,
  // so the 30 is still the second field.
  const std::vector<Case> cases = {
      {"1\r\nFor sale, cheap\r\n 30 \r\n", "For sale", 0.0f},  // the age is the second word
      {"1\r\n\"For sale, cheap\"\r\n 30 \r\n", "For sale, cheap", 30.0f},
      {"1\r\n   Cars   \r\n 30 \r\n", "Cars   ", 30.0f},
      {"1,Cars,7.5", "Cars", 7.5f},
      {"1\r\nCars\r\n0\r\n", "Cars", 0.0f},
      {"1\r\nCars\r\n-2\r\n", "Cars", -2.0f},
      {"1\nCars  \n 30 \n", "Cars  ", 30.0f},  // saved by an editor that ends lines with LF
      {"1\r\nCars\n,30\r\n", "Cars", 30.0f},   // with a CR LF, an LF is dropped, ending nothing
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("zelpc.dat", c.bytes);
    CategoryTable table;
    ASSERT_EQ(LoadCategoryTable(NodeDirectory(dir.path()), table), LoadResult::loaded) << c.bytes;
    ASSERT_EQ(table.categoryCount, 1);
    EXPECT_EQ(table.category(1).categoryName, c.name) << c.bytes;
    EXPECT_EQ(table.category(1).expiryDays, c.expiryDays) << c.bytes;
    EXPECT_EQ(dir.Read("zelpc.dat"), c.bytes);
  }
}

TEST(CategoryFile, HugeAgeNeverExpires) {
  TempDir dir;
  // Sixty nines are about 1e60, far above the largest float of about 3.4e38, so the age becomes
  // infinity. No ad's age can reach that.
  dir.Write("zelpc.dat", "1\r\nCars\r\n" + std::string(60, '9') + "\r\n");
  CategoryTable table;
  ASSERT_EQ(LoadCategoryTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_TRUE(std::isinf(table.category(1).expiryDays));
}

TEST(CategoryFile, FileShortOfItsCategoriesIsKeptAsABackupBeforeTheDefaults) {
  // A file without any bytes has no count and is damaged, whereas a count that is no number, such
  // as "x", loads as 0 categories.
  const std::vector<std::string> damaged = {
      "",                                // no count at all
      CategoryFile("3", 2),              // a category missing
      "2\r\nCars\r\n 30 \r\nBoats\r\n",  // the last age missing
  };
  for (const std::string& bytes : damaged) {
    TempDir dir;
    dir.Write("zelpc.dat", bytes);
    CategoryTable table;
    EXPECT_EQ(LoadCategoryTable(NodeDirectory(dir.path()), table), LoadResult::defaultsWritten)
        << bytes;
    // Categories that were read before the file ran out must not remain in the table.
    EXPECT_EQ(table.categoryCount, 0);
    EXPECT_EQ(dir.Read("zelpc.dat.bad"), bytes);
    EXPECT_EQ(dir.Read("zelpc.dat"), defaultCategoryBytes);
  }
}

// Four default categories take the place of six: the ads of categories 5
// and 6, which the next save no longer writes, are kept in a backup.
TEST(CategoryFile, DamagedFileAlsoKeepsTheAdStoreBeforeTheDefaults) {
  TempDir dir;
  // This is no valid store, which shows that the backup is made from the bytes alone, without
  // reading any ads.
  const std::string store = "the ads of six categories";
  dir.Write("zelpa.dat", store);
  dir.Write("zelpc.dat", CategoryFile("6", 5));
  CategoryTable table;
  std::vector<std::string> notices;
  const NodeDirectory files(dir.path(), [&](const std::string& text) { notices.push_back(text); });
  EXPECT_EQ(LoadCategoryTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelpa.dat.bad"), store);
  EXPECT_EQ(dir.Read("zelpa.dat"), store);  // still loaded with the new table
  EXPECT_EQ(notices,
            std::vector<std::string>{
                (dir.path() / "zelpc.dat").string() +
                " holds fewer categories than its count of 6: its bytes are kept in "
                "zelpc.dat.bad, and the four default categories take its place; "
                "zelpa.dat is kept in zelpa.dat.bad too, for the ads of other categories"});

  // A missing category file is no damage: there is nothing to mend.
  TempDir fresh;
  fresh.Write("zelpa.dat", store);
  EXPECT_EQ(LoadCategoryTable(NodeDirectory(fresh.path()), table), LoadResult::defaultsWritten);
  EXPECT_EQ(fresh.Names(), (std::vector<std::string>{"zelpa.dat", "zelpc.dat"}));
}

}  // namespace
}  // namespace zelphoria::testing
