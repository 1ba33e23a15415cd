#include "data/ad_store_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad_store_fixture.h"
#include "base/door_error.h"
#include "data/node_directory.h"
#include "memory_store_files.h"
#include "temp_dir.h"
#include "tmux_terminals.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

CategoryTable Categories(int count) {
  CategoryTable table;
  table.categoryCount = count;
  for (int c = 1; c <= count; ++c) {
    std::string name = "Category ";
    table.category(c) = {name.append(std::to_string(c)), 120.0f};
  }
  return table;
}

// One empty list of ads per category. Both a save of a store without ads and a load that starts
// afresh must give exactly these bytes for a table of four.
const std::string emptyStoreOfFour = AdStoreFile({{}, {}, {}, {}});

TEST(SaveAdStore, NoAdsOfFourCategoriesGiveFourEmptyRecords) {
  TempDir dir;
  SaveAdStore(NodeDirectory(dir.path()), Categories(4), *std::make_unique<AdStore>());
  EXPECT_EQ(dir.Read("zelpa.dat"), emptyStoreOfFour);
}

TEST(SaveAdStore, NoCategoriesGiveAnEmptyFile) {
  TempDir dir;
  SaveAdStore(NodeDirectory(dir.path()), Categories(0), *std::make_unique<AdStore>());
  EXPECT_EQ(dir.Read("zelpa.dat"), "");
}

TEST(SaveAdStore, WritesHeaderFiveLinesPerAdAndTerminator) {
  TempDir dir;
  AdStore store;
  // The leading blanks, the comma, the quotes and the empty line must reach the file as they are,
  // since the format quotes and escapes nothing. Category 2 stays empty to show that it still gets
  // a record of its own, which keeps record 3 in third place.
  AddAd(store, 1, MakeAd("Ann Lee", "  Bike, \"red\"", "", "call 555", "03-04-2026"));
  AddAd(store, 1, MakeAd("Bo Dent", "Lamp", "b", "c", "12-31-2025"));
  AddAd(store, 3, MakeAd("Cy Pol", "x", "y", "z", "01-01-2026"));
  SaveAdStore(NodeDirectory(dir.path()), Categories(3), store);
  EXPECT_EQ(dir.Read("zelpa.dat"),
            RecordHeader(1, 2) +
                "Ann Lee\r\n  Bike, \"red\"\r\n\r\ncall 555\r\n03-04-2026\r\n"
                "Bo Dent\r\nLamp\r\nb\r\nc\r\n12-31-2025\r\n"
                ";\r\n" +
                RecordHeader(2, 0) + ";\r\n" + RecordHeader(3, 1) +
                "Cy Pol\r\nx\r\ny\r\nz\r\n01-01-2026\r\n"
                ";\r\n");
}

TEST(SaveAdStore, TwoDigitCountKeepsTheZone) {
  TempDir dir;
  AdStore store;
  for (int i = 0; i < 12; ++i) AddAd(store, 2, MakeAd("A B", "1", "2", "3", "01-01-2026"));
  SaveAdStore(NodeDirectory(dir.path()), Categories(2), store);
  const std::string bytes = dir.Read("zelpa.dat");
  // The searched text begins with the whole of record 1, so it also fixes where the header of
  // record 2 starts, not only how a count of 12 is laid out.
  EXPECT_NE(bytes.find(RecordHeader(1, 0) + ";\r\n" + RecordHeader(2, 12)), std::string::npos);
}

TEST(SaveAdStore, WritesOnlyTheCategoriesOfTheTable) {
  TempDir dir;
  AdStore store;
  // Category 5 lies beyond the table of four, so its ad is not written and the file equals that of
  // a store without ads.
  AddAd(store, 5, MakeAd("Dropped", "1", "2", "3", "01-01-2026"));
  SaveAdStore(NodeDirectory(dir.path()), Categories(4), store);
  EXPECT_EQ(dir.Read("zelpa.dat"), emptyStoreOfFour);
}

TEST(SaveAdStore, ReplacesAFileFoundUnderAnotherCase) {
  TempDir dir;
  // The name is matched without regard to case, and the save must go to the name it finds. On a
  // file system that tells cases apart, writing zelpa.dat would leave two stores side by side.
  dir.Write("ZELPA.DAT", "old");
  SaveAdStore(NodeDirectory(dir.path()), Categories(4), AdStore{});
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ZELPA.DAT"});
  EXPECT_EQ(dir.Read("ZELPA.DAT"), emptyStoreOfFour);
}

TEST(SaveAdStore, UnwritableDirectoryStopsNamingTheFileAndKeepsTheOldOne) {
  TempDir dir;
  dir.Write("zelpa.dat", "the operator's ads");
  ::chmod(dir.path().c_str(), 0555);
  std::string report;  // seen here only when the check runs in this process
  // Root may write into a directory of mode 0555, so the save has to run without root's rights for
  // it to fail at all. The message must give both the full path and the system's reason.
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    try {
      SaveAdStore(NodeDirectory(dir.path()), Categories(4), AdStore{});
      return false;
    } catch (const DoorError& error) {
      report = error.what();
      return report.find((dir.path() / "zelpa.dat").string()) != std::string::npos &&
             report.find("Permission denied") != std::string::npos;
    }
  })) << "report: "
      << report;
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(dir.Read("zelpa.dat"), "the operator's ads");
  // The exact list also rules out a temporary or lock file left beside the store by the failed
  // save.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
}

TEST(SaveAdStore, FailedReplaceLeavesNoTemporaryFileBehind) {
  TempDir dir;
  // A directory in the store's place cannot be replaced by a file, root or not.
  std::filesystem::create_directory(dir.path() / "zelpa.dat");
  // The file inside shows afterwards that the failed save did not clear the directory to make room
  // for the store.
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
    SaveAdStore(NodeDirectory(dir.path() / "gone"), Categories(4), AdStore{});
    ADD_FAILURE() << "the save reported success";
  } catch (const DoorError& error) {
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
        << error.what();
  }
}

// Gathers texts that could be mistaken for structure. An author line that is just a semicolon
// looks like the terminator, and is told apart only because the header's count says that five
// lines of an ad follow. The lone line feed must stay text, as the lines of a saved file end with
// CR LF. Category 4 is filled to the limit so that the highest count makes the round trip too; its
// date of "d" shows that dates are not checked here.
AdStore StoreWithAwkwardAds() {
  AdStore store;
  AddAd(store, 1,
        MakeAd("Ann Lee", "   leading blanks", "commas, \"quotes\", and more", "", "03-04-2026"));
  AddAd(store, 1, MakeAd("Bo Dent", ";", "\t tab\x01\xb3\xc4", "\n", "12-31-2025"));
  for (int i = 0; i < maxAdsPerCategory; ++i) AddAd(store, 4, MakeAd("Full", "a", "b", "c", "d"));
  return store;
}

TEST(LoadAdStore, SaveLoadAndSaveAgainGiveTheSameAdsAndBytes) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  const AdStore saved = StoreWithAwkwardAds();
  SaveAdStore(files, Categories(4), saved);
  const std::string first = dir.Read("zelpa.dat");

  AdStore loaded;
  ASSERT_EQ(LoadAdStore(files, Categories(4), loaded), LoadResult::loaded);
  EXPECT_EQ(loaded, saved);
  SaveAdStore(files, Categories(4), loaded);
  // The first save is the yardstick: equal bytes show that nothing the file holds was lost or
  // changed on its way through the loaded store.
  EXPECT_EQ(dir.Read("zelpa.dat"), first);
}

TEST(LoadAdStore, MissingFileGetsAnEmptyStoreForTheCategories) {
  TempDir dir;
  AdStore store;
  store.category(1).adCount = 3;  // left over from an earlier start
  EXPECT_EQ(LoadAdStore(NodeDirectory(dir.path()), Categories(4), store),
            LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelpa.dat"), emptyStoreOfFour);
  EXPECT_EQ(store.category(1).adCount, 0);
  // The new store is written under the store's lock.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zelpa.dat", "zelpa.dat.lock"}));
}

TEST(LoadAdStore, HeaderNumbersMayBeSeparatedByBlanksACommaOrALineEnd) {
  TempDir dir;
  // Record 1 has a comma amid blanks and an indented terminator, record 2 puts its two numbers on
  // separate lines, and record 3 has blanks alone between them. Blanks before the semicolon are
  // allowed, while one after it counts as damage in the cases further down.
  dir.Write("zelpa.dat",
            " 1 , 1 \r\nAnn\r\nx\r\ny\r\nz\r\n01-01-2026\r\n   ;\r\n"
            "2\r\n0\r\n;\r\n"
            "3            0\r\n;\r\n");
  AdStore store;
  ASSERT_EQ(LoadAdStore(NodeDirectory(dir.path()), Categories(3), store), LoadResult::loaded);
  EXPECT_EQ(store.category(1).adCount, 1);
  // Element 0 is unused and stays empty, so elements 1 to 5 match the five lines of the ad in file
  // order.
  EXPECT_EQ(store.category(1).slot(1).fields,
            (std::array<std::string, 6>{"", "Ann", "x", "y", "z", "01-01-2026"}));
  EXPECT_EQ(store.category(2).adCount, 0);
  EXPECT_EQ(store.category(3).adCount, 0);
}

TEST(LoadAdStore, RecordsBeyondTheCategoriesAreIgnoredAndDroppedAtTheNextSave) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  AdStore five;
  AddAd(five, 5, MakeAd("Gone", "a", "b", "c", "01-01-2026"));
  SaveAdStore(files, Categories(5), five);
  AdStore store;
  // A surplus record is no damage: the load succeeds and the ad of category 5 is merely left out
  // of the store. It is gone from the file only once the smaller table is saved.
  ASSERT_EQ(LoadAdStore(files, Categories(4), store), LoadResult::loaded);
  EXPECT_EQ(store.category(5).adCount, 0);
  SaveAdStore(files, Categories(4), store);
  EXPECT_EQ(dir.Read("zelpa.dat"), emptyStoreOfFour);
}

TEST(LoadAdStore, StoreEndingBeforeNewCategoriesLoadsThemEmpty) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  AdStore two;
  AddAd(two, 2, MakeAd("Bo", "a", "b", "c", "01-01-2026"));
  SaveAdStore(files, Categories(2), two);
  const std::string bytes = dir.Read("zelpa.dat");

  AdStore store;
  // The file ends exactly between two records, which is read as categories added to the table
  // since the last save. An end inside a record is damage instead.
  ASSERT_EQ(LoadAdStore(files, Categories(4), store), LoadResult::loaded);
  EXPECT_EQ(store, two);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});  // no backup
  EXPECT_EQ(dir.Read("zelpa.dat"), bytes);                        // not rewritten

  // The two new categories only add records at the end; the bytes of the first two do not change.
  SaveAdStore(files, Categories(4), store);
  EXPECT_EQ(dir.Read("zelpa.dat"),
            bytes + RecordHeader(3, 0) + ";\r\n" + RecordHeader(4, 0) + ";\r\n");

  // A blank line an editor left after the last record ends the store too.
  for (const char* rest : {"\r\n", " \r\n\r\n", "\n\t "}) {
    dir.Write("zelpa.dat", bytes + rest);
    ASSERT_EQ(LoadAdStore(files, Categories(4), store), LoadResult::loaded);
    EXPECT_EQ(store, two);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
  }
}

// Each case breaks one rule of the format, and each must end the same way: the old bytes in
// zelpa.dat.bad, one notice, a file of empty records and a store without ads.
TEST(LoadAdStore, DamagedStoreIsKeptAsABackupBeforeItIsEmptied) {
  const std::string ad = "Ann\r\nx\r\ny\r\nz\r\n01-01-2026\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A count of 0 makes the reader expect the terminator where it finds "Ann". A count of 2 over
  // one ad makes it take the semicolon for the next author and run out of lines. An empty line
  // before the first record number is not skipped, though blank lines after the last record are.
  // Byte 26 ends the text, so the ad that contains it is cut short.
  const std::vector<Case> cases = {
      {"count below the ads", RecordHeader(1, 0) + ad + ";\r\n"},
      {"count above the ads", RecordHeader(1, 2) + ad + ";\r\n" + RecordHeader(2, 0) + ";\r\n"},
      {"count above 50", RecordHeader(1, 51) + ";\r\n"},
      {"negative count", RecordHeader(1, -1) + ";\r\n"},
      {"fractional count", " 1 , 0.5 \r\n;\r\n"},
      {"record number not its position", RecordHeader(2, 0) + ";\r\n"},
      {"record number missing", "\r\n" + RecordHeader(1, 0) + ";\r\n"},
      {"ends inside an ad", RecordHeader(1, 1) + "Ann\r\nx\r\n"},
      {"ends before the terminator", RecordHeader(1, 1) + ad},
      {"ends after the record number", " 1 "},
      {"terminator with a trailing blank", RecordHeader(1, 0) + "; \r\n"},
      {"byte 26 inside a record", RecordHeader(1, 1) + "Ann\x1a\r\nx\r\ny\r\nz\r\nd\r\n;\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("zelpa.dat", c.bytes);
    AdStore store;
    std::vector<std::string> notices;
    // The directory object passes each notice to this function, which lets the test count them as
    // well as read them.
    const NodeDirectory files(dir.path(),
                              [&](const std::string& text) { notices.push_back(text); });
    EXPECT_EQ(LoadAdStore(files, Categories(2), store), LoadResult::defaultsWritten) << c.what;
    EXPECT_EQ(dir.Read("zelpa.dat.bad"), c.bytes) << c.what;
    ASSERT_EQ(notices.size(), 1u) << c.what;
    // Only the start and the end of the notice are compared; the reason between the parentheses
    // differs from case to case.
    EXPECT_TRUE(notices[0].starts_with((dir.path() / "zelpa.dat").string() + " is damaged ("))
        << notices[0];
    EXPECT_TRUE(notices[0].ends_with(
        "): its bytes are kept in zelpa.dat.bad, and a store without ads takes its place"))
        << notices[0];
    EXPECT_EQ(dir.Read("zelpa.dat"), AdStoreFile({{}, {}})) << c.what;
    EXPECT_EQ(store.category(1).adCount, 0) << c.what;
    EXPECT_TRUE(store.category(1).slot(1).empty()) << c.what;
  }
}

// The start-up replaces a missing or damaged store under the lock, and
// only while it is still so: a store that another door saved while the
// start-up waited for the lock, or under a new lock file (the sysop
// deleted the old one) before the start-up's rename, stays as that door
// saved it, and the start-up reads it.
TEST(LoadAdStore, AReplacementLeavesAStoreAnotherDoorSavedMeanwhile) {
  enum class Saved { whileTheStartWaitsForTheLock, underANewLockBeforeTheRename };
  struct Case {
    const char* what;
    std::optional<std::string> before;
    Saved saved;
    std::vector<std::string> names;  // in the directory afterwards
  };
  const std::string damaged = RecordHeader(1, 3) + "Ann\r\n";
  const std::vector<std::string> storeAndLock = {"zelpa.dat", "zelpa.dat.lock"};
  const std::vector<Case> cases = {
      {"missing, saved during the wait", std::nullopt, Saved::whileTheStartWaitsForTheLock,
       storeAndLock},
      {"damaged, saved during the wait", damaged, Saved::whileTheStartWaitsForTheLock,
       storeAndLock},
      {"missing, saved before the rename", std::nullopt, Saved::underANewLockBeforeTheRename,
       storeAndLock},
      {"damaged, saved before the rename",
       damaged,
       Saved::underANewLockBeforeTheRename,
       {"zelpa.dat", "zelpa.dat.bad", "zelpa.dat.lock"}},
  };
  const std::filesystem::path node = "/node";
  const std::string othersSave =
      AdStoreFile({{{"Bo Other", "theirs", "", "", "06-01-2026"}}, {}, {}, {}});
  for (const Case& c : cases) {
    MemoryStoreFiles disk;
    disk.AddDirectory(node);
    if (c.before) disk.Write(node / "zelpa.dat", *c.before);
    bool othersTurnTaken = false;
    const auto othersSaveLands = [&] {
      if (std::exchange(othersTurnTaken, true)) return;
      if (c.saved == Saved::underANewLockBeforeTheRename) disk.Remove(node / "zelpa.dat.lock");
      disk.Write(node / "zelpa.dat", othersSave);
      disk.lockHeldElsewhere = false;
    };
    std::function<void()> whileWaiting;
    if (c.saved == Saved::whileTheStartWaitsForTheLock) {
      disk.lockHeldElsewhere = true;
      whileWaiting = othersSaveLands;
    } else {
      disk.afterTemporaryMade = othersSaveLands;
    }
    AdStore store;
    FileStamp stamp;
    EXPECT_EQ(LoadAdStore(NodeDirectory(node, {}, disk), Categories(4), store, stamp, whileWaiting),
              LoadResult::defaultsWritten)
        << c.what;
    EXPECT_EQ(disk.Read(node / "zelpa.dat"), othersSave) << c.what;
    EXPECT_EQ(disk.Names(node), c.names) << c.what;
  }
}

// A store the door may not read holds the operator's ads all the same: they
// are kept in a backup before an empty store takes their place, and the
// lock file made beside it stays open to its owner for the next door.
TEST(LoadAdStore, UnreadableStoreIsKeptAsABackupAndReplaced) {
  TempDir dir;
  dir.Write("zelpa.dat", "the operator's ads");
  ::chmod((dir.path() / "zelpa.dat").c_str(), 0);
  // Run as nobody, the load must own the file to link it and the directory
  // to replace it.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown((dir.path() / "zelpa.dat").c_str(), 65534, 65534), 0);
  }
  // Root can read a file even when its mode is 0, so the load must run without root for the store
  // to be unreadable.
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    AdStore store;
    return LoadAdStore(NodeDirectory(dir.path()), Categories(4), store) ==
           LoadResult::defaultsWritten;
  }));
  ::chmod((dir.path() / "zelpa.dat.bad").c_str(), 0600);
  EXPECT_EQ(dir.Read("zelpa.dat.bad"), "the operator's ads");
  EXPECT_EQ(dir.Read("zelpa.dat"), emptyStoreOfFour);
  struct stat lock {};
  ASSERT_EQ(::stat((dir.path() / "zelpa.dat.lock").c_str(), &lock), 0);
  EXPECT_EQ(lock.st_mode & 0600, 0600u);
}

// A store stamped past 2038 (restored from a backup, saved under a clock set
// wrong, or simply later) is read as any other, on every target.
TEST(LoadAdStore, StoreStampedPast2038LoadsAsAnyOther) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  const AdStore saved = StoreWithAwkwardAds();
  SaveAdStore(files, Categories(4), saved);
  // This machine's touch stamps it, whatever this program could.
  const std::string store = (dir.path() / "zelpa.dat").string();
  ASSERT_EQ(RunCommand({"touch", "-d", "2040-01-01 00:00:00 UTC", store}).status, 0);
  AdStore loaded;
  EXPECT_EQ(LoadAdStore(files, Categories(4), loaded), LoadResult::loaded);
  EXPECT_EQ(loaded, saved);
  EXPECT_FALSE(dir.Exists("zelpa.dat.bad"));
}

// As an editor on Linux saves it: read with LF line ends and left as it
// is; the next save writes CR LF.
TEST(LoadAdStore, LineFeedsEndLinesWhereNoLineEndsWithCrLf) {
  const std::string withCrLf =
      AdStoreFile({{{"Ann Lee", " a, \"b\"", "", "c", "01-01-2026"}}, {}, {}, {}});
  // Dropping every CR from the expected bytes, instead of writing a second text, ensures that the
  // two differ in nothing but their line ends.
  std::string lineFeedsAlone;
  for (const char byte : withCrLf) {
    if (byte != '\r') lineFeedsAlone.push_back(byte);
  }
  TempDir dir;
  const NodeDirectory files(dir.path());
  dir.Write("zelpa.dat", lineFeedsAlone);
  AdStore store;
  ASSERT_EQ(LoadAdStore(files, Categories(4), store), LoadResult::loaded);
  EXPECT_EQ(store.category(1).slot(1), MakeAd("Ann Lee", " a, \"b\"", "", "c", "01-01-2026"));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
  EXPECT_EQ(dir.Read("zelpa.dat"), lineFeedsAlone);
  // Changing LF to CR LF loses no content, so line ends alone must not make the file count as
  // holding more than a save would write.
  EXPECT_FALSE(HoldsMoreThanItsCategories(lineFeedsAlone, Categories(4)));
  SaveAdStore(files, Categories(4), store);
  EXPECT_EQ(dir.Read("zelpa.dat"), withCrLf);
}

// Each line of a store reaches every caller who views it. A line longer
// than any a door writes is cut, and the file kept whole in a backup, as
// the next save writes it cut.
TEST(LoadAdStore, LinesLongerThanAnyDoorWritesAreCutAndTheFileKept) {
  // The author has a far larger bound than the other lines: 65536 bytes against 256, the two
  // numbers that the notice below spells out.
  const std::size_t author = maxDropFileBytes;
  const std::size_t line = 256;
  struct Case {
    const char* what;
    PostedAd ad;
    PostedAd loaded;
  };
  // An ad exactly at the bounds comes back unchanged. Past them, an author of 65537 bytes is cut
  // to 65536 and lines of 257 and 1048576 bytes to 256, while the short "x" beside them stays
  // whole.
  const std::vector<Case> cases = {
      {"at the bounds",
       {std::string(author, 'a'), std::string(line, 'b'), "", std::string(line, 'c'),
        std::string(line, 'd')},
       {std::string(author, 'a'), std::string(line, 'b'), "", std::string(line, 'c'),
        std::string(line, 'd')}},
      {"past the bounds",
       {std::string(author + 1, 'a'), std::string(line + 1, 'b'), "x", std::string(1 << 20, 'c'),
        std::string(line + 1, 'd')},
       {std::string(author, 'a'), std::string(line, 'b'), "x", std::string(line, 'c'),
        std::string(line, 'd')}},
  };
  for (const Case& c : cases) {
    // The authors stand in for the whole ad here, so a new case that cuts only some other line
    // would wrongly be treated as uncut.
    const bool cut = c.ad.author != c.loaded.author;
    const std::string bytes = AdStoreFile({{c.ad}});
    TempDir dir;
    std::vector<std::string> notices;
    const NodeDirectory files(dir.path(),
                              [&](const std::string& text) { notices.push_back(text); });
    dir.Write("zelpa.dat", bytes);
    AdStore store;
    ASSERT_EQ(LoadAdStore(files, Categories(1), store), LoadResult::loaded) << c.what;
    EXPECT_EQ(store.category(1).slot(1), MakeAd(c.loaded)) << c.what;
    // The cut is made in the loaded store only; the file keeps its long lines until the next save.
    EXPECT_EQ(dir.Read("zelpa.dat"), bytes) << c.what;
    // The function also answers true for lines that would be cut, even though this file has one
    // record for one category.
    EXPECT_EQ(HoldsMoreThanItsCategories(bytes, Categories(1)), cut) << c.what;
    if (!cut) {
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
      EXPECT_TRUE(notices.empty());
      continue;
    }
    EXPECT_EQ(dir.Read("zelpa.dat.bad"), bytes);
    EXPECT_EQ(notices,
              std::vector<std::string>{
                  (dir.path() / "zelpa.dat").string() +
                  " holds lines longer than the door ever writes: its bytes are kept in "
                  "zelpa.dat.bad, and they are read cut to 256 bytes, an author to 65536"});
    // A start that finds the same bytes again keeps no second backup.
    ASSERT_EQ(LoadAdStore(files, Categories(1), store), LoadResult::loaded);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zelpa.dat", "zelpa.dat.bad"}));
  }
}

// An empty file ends before its first record, so it is the plain case of a store with fewer
// records than categories. The category and language files differ: when empty, they are damaged.
TEST(LoadAdStore, EmptyFileWithCategoriesIsNotDamage) {
  // Written for a table without categories; the categories came later.
  TempDir dir;
  dir.Write("zelpa.dat", "");
  AdStore store;
  EXPECT_EQ(LoadAdStore(NodeDirectory(dir.path()), Categories(4), store), LoadResult::loaded);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
}

}  // namespace
}  // namespace zelphoria::testing
