/*
 * Checks the exact bytes that saving an ad store puts into zelpa.dat, and what remains on disk
 * when a save fails. Each test works in a TempDir of its own: it builds a table and a store,
 * saves, then reads the file back or lists the directory. The failure tests expect a DoorError
 * whose text gives the path or the system's reason.
 */
#include "data/ad_store_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "data/node_directory.h"
#include "door_error.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// The name and the 120 days appear nowhere in the expected bytes; what these tests vary is the
// number of categories.
CategoryTable Categories(int count) {
  CategoryTable table;
  table.categoryCount = count;
  for (int c = 1; c <= count; ++c) {
    table.category(c) = {"Category " + std::to_string(c), 120.0f};
  }
  return table;
}

// Raises adCount first, so the ad lands in the next free slot, slot 1 in an empty category. The
// given fields count from 0 and the ad's from 1, hence f - 1.
void AddAd(AdStore& store, int category, std::array<std::string, 5> fields) {
  AdCategory& ads = store.category(category);
  Ad& ad = ads.slot(++ads.adCount);
  for (int f = 1; f <= adFieldCount; ++f) ad.field(f) = fields[static_cast<std::size_t>(f - 1)];
}

// " c ", blanks to column 15, " n ", CR LF.
std::string Header(int category, int count) {
  // " 1 " fills 3 columns and 11 blanks complete a zone of 14, so the count's own leading blank
  // stands in column 15. The fixed 11 fits one-digit categories only.
  return " " + std::to_string(category) + " " + std::string(11, ' ') + " " + std::to_string(count) +
         " \r\n";
}

const std::string emptyStoreOfFour = Header(1, 0) + ";\r\n" + Header(2, 0) + ";\r\n" +
                                     Header(3, 0) + ";\r\n" + Header(4, 0) + ";\r\n";

TEST(WriteEmptyAdStore, FourCategoriesGiveThe88Bytes) {
  TempDir dir;
  WriteEmptyAdStore(NodeDirectory(dir.path()), Categories(4));
  const std::string bytes = dir.Read("zelpa.dat");
  // Each category takes 19 bytes of header and 3 of terminator, and 4 x 22 = 88.
  EXPECT_EQ(bytes.size(), 88u);
  EXPECT_EQ(bytes, emptyStoreOfFour);
}

TEST(WriteEmptyAdStore, NoCategoriesGiveAnEmptyFile) {
  TempDir dir;
  WriteEmptyAdStore(NodeDirectory(dir.path()), Categories(0));
  EXPECT_EQ(dir.Read("zelpa.dat"), "");
}

TEST(SaveAdStore, WritesHeaderFiveLinesPerAdAndTerminator) {
  TempDir dir;
  AdStore store;
  // The leading blanks, the comma, the quotes and the empty line must all come out unchanged, with
  // no quoting added.
  AddAd(store, 1, {"Ann Lee", "  Bike, \"red\"", "", "call 555", "03-04-2026"});
  AddAd(store, 1, {"Bo Dent", "Lamp", "b", "c", "12-31-2025"});
  // Category 2 is left without ads, yet its header and terminator are still expected between the
  // other two.
  AddAd(store, 3, {"Cy Pol", "x", "y", "z", "01-01-2026"});
  SaveAdStore(NodeDirectory(dir.path()), Categories(3), store);
  EXPECT_EQ(dir.Read("zelpa.dat"),
            Header(1, 2) +
                "Ann Lee\r\n  Bike, \"red\"\r\n\r\ncall 555\r\n03-04-2026\r\n"
                "Bo Dent\r\nLamp\r\nb\r\nc\r\n12-31-2025\r\n"
                ";\r\n" +
                Header(2, 0) + ";\r\n" + Header(3, 1) +
                "Cy Pol\r\nx\r\ny\r\nz\r\n01-01-2026\r\n"
                ";\r\n");
}

TEST(SaveAdStore, TwoDigitCountKeepsTheZone) {
  TempDir dir;
  AdStore store;
  for (int i = 0; i < 12; ++i) AddAd(store, 2, {"A B", "1", "2", "3", "01-01-2026"});
  SaveAdStore(NodeDirectory(dir.path()), Categories(2), store);
  const std::string bytes = dir.Read("zelpa.dat");
  // The second digit widens the line to the right only; the 11 blanks depend on the category
  // number in front of them.
  const std::string header2 = " 2 " + std::string(11, ' ') + " 12 \r\n";
  EXPECT_NE(bytes.find(Header(1, 0) + ";\r\n" + header2), std::string::npos);
}

TEST(SaveAdStore, WritesOnlyTheCategoriesOfTheTable) {
  TempDir dir;
  AdStore store;
  // Category 5 lies past the table's four, so its ad must leave no trace in the file.
  AddAd(store, 5, {"Dropped", "1", "2", "3", "01-01-2026"});
  SaveAdStore(NodeDirectory(dir.path()), Categories(4), store);
  EXPECT_EQ(dir.Read("zelpa.dat"), emptyStoreOfFour);
}

TEST(SaveAdStore, ReplacesAFileFoundUnderAnotherCase) {
  TempDir dir;
  dir.Write("ZELPA.DAT", "old");
  SaveAdStore(NodeDirectory(dir.path()), Categories(4), AdStore{});
  // One name in the listing shows that the existing file was reused under its own spelling, with
  // no lower-case file added beside it.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ZELPA.DAT"});
  EXPECT_EQ(dir.Read("ZELPA.DAT"), emptyStoreOfFour);
}

TEST(SaveAdStore, UnwritableDirectoryStopsNamingTheFileAndKeepsTheOldOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  dir.Write("zelpa.dat", "the operator's ads");
  ::chmod(dir.path().c_str(), 0555);
  try {
    SaveAdStore(NodeDirectory(dir.path()), Categories(4), AdStore{});
    // ADD_FAILURE records the failure without leaving the test, so the chmod below still gives the
    // directory its write permission back.
    ADD_FAILURE() << "the save reported success";
  } catch (const DoorError& error) {
    const std::string report = error.what();
    EXPECT_NE(report.find((dir.path() / "zelpa.dat").string()), std::string::npos) << report;
    // This is strerror's wording for EACCES, so the report must carry the system's reason as well
    // as the path.
    EXPECT_NE(report.find("Permission denied"), std::string::npos) << report;
  }
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(dir.Read("zelpa.dat"), "the operator's ads");
  // The listing would also show a temporary file left beside the old one.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
}

TEST(SaveAdStore, FailedReplaceLeavesNoTemporaryFileBehind) {
  TempDir dir;
  // A directory in the store's place cannot be replaced by a file, root or not.
  std::filesystem::create_directory(dir.path() / "zelpa.dat");
  // The file inside lets the end of the test show that the directory kept its contents.
  dir.Write("zelpa.dat/inside", "kept");
  try {
    SaveAdStore(NodeDirectory(dir.path()), Categories(4), AdStore{});
    ADD_FAILURE() << "the save reported success";
  } catch (const DoorError& error) {
    EXPECT_NE(std::string(error.what()).find((dir.path() / "zelpa.dat").string()),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
  EXPECT_EQ(dir.Read("zelpa.dat/inside"), "kept");
}

TEST(SaveAdStore, MissingDirectoryStopsWithTheReason) {
  TempDir dir;
  try {
    // "gone" is never created, so the save has no directory to write into and must report that
    // instead of creating one.
    SaveAdStore(NodeDirectory(dir.path() / "gone"), Categories(4), AdStore{});
    ADD_FAILURE() << "the save reported success";
  } catch (const DoorError& error) {
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace zelphoria::testing
