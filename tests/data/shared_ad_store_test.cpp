// One ad store shared by several nodes: screens read it again when another
// door saved it, and each change is made against the file under its lock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/door_error.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/store_lock.h"
#include "door/screens/screen_text.h"
#include "door/screens/screens.h"
#include "door/store_changes.h"
#include "forked_doors.h"
#include "full_store.h"
#include "memory_store_files.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

const std::string lockFileName = std::string(adStoreFileName) + lockFileSuffix;
const std::string removed = "\x1b[10;1HAd removed!" + std::string(53, ' ') + "\n\r";
const std::string gone = "\x1b[10;1HThat ad does not exist." + std::string(53, ' ') + "\n\r";
const std::string full = "Sorry, no space left.  Try another category or contact Sysop.\n\r";

PostedAd Posted(const std::string& author, const std::string& line1,
                const std::string& date = "06-01-2026") {
  return {author, line1, "", "", date};
}

// A node whose door has loaded the store from its file, as the start-up
// does; `Other` saves as another node's door would.
class SharedStore : public ::testing::Test {
 protected:
  void Start(const std::string& storeBytes) {
    screen.directory.Write(adStoreFileName, storeBytes);
    Load();
  }
  void Load() {
    DoorContext& context = screen.context();
    ASSERT_EQ(LoadAdStore(context.files, context.categories, context.ads, context.adsStamp),
              LoadResult::loaded);
  }
  // Another node's save lands right before the caller's next key.
  void OtherNodeSavesWhileTheCallerTypes(std::vector<std::vector<PostedAd>> categories) {
    screen.door.view.onShow = [this, categories] {
      OtherNodeSaves(categories);
      screen.door.view.onShow = nullptr;
    };
  }
  void OtherNodeSaves(const std::vector<std::vector<PostedAd>>& categories) {
    // Renamed over the store, as every save is.
    TempDir elsewhere;
    elsewhere.Write(adStoreFileName, AdStoreFile(categories));
    std::filesystem::rename(elsewhere.path() / adStoreFileName,
                            screen.directory.path() / adStoreFileName);
  }
  const AdCategory& Category(int c) { return screen.context().ads.category(c); }

  ScreenDoor screen;
};

TEST_F(SharedStore, TheBoardShowsAnotherNodesNewAdAndKeepsItsCopyWhileTheFileStays) {
  Start(AdStoreFile({{Posted("Ann Caller", "mine")}, {}, {}, {}}));
  OtherNodeSaves({{Posted("Ann Caller", "mine"), Posted("Bo Other", "theirs")}, {}, {}, {}});
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 1);
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 2\n\r");
  EXPECT_EQ(screen.Row(5).substr(0, 6), "mine  ");
  EXPECT_NE(screen.Row(5).find("theirs"), std::string::npos);

  // Unchanged since that read: no read again, so the copy stands.
  screen.context().ads.category(1).adCount = 1;
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 1);
  EXPECT_EQ(Category(1).adCount, 1);
}

TEST_F(SharedStore, EveryReadIsFollowedByThePurgeSoAnExpiredAdNeverComesBack) {
  screen.door.clock.today = "06-15-2026";
  screen.context().categories.category(2).expiryDays = 10;
  Start(AdStoreFile({{}, {Posted("Bo Other", "old", "05-01-2026")}, {}, {}}));
  OtherNodeSaves(
      {{},
       {Posted("Bo Other", "old", "05-01-2026"), Posted("Bo Other", "new", "06-12-2026")},
       {},
       {}});
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 2);
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 1\n\r");
  ASSERT_EQ(Category(2).adCount, 1);
  EXPECT_EQ(Category(2).slot(1).textLine(1), "new");

  // A change purges the store it read too, and saves it without the ad.
  OtherNodeSaves(
      {{},
       {Posted("Bo Other", "old", "05-01-2026"), Posted("Bo Other", "new", "06-12-2026")},
       {},
       {}});
  screen.Type("Mine too\r\r\ry");
  SubmitAd(screen.context(), 2);
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({{},
                                             {Posted("Bo Other", "new", "06-12-2026"),
                                              Posted("Ann Caller", "Mine too", "06-15-2026")},
                                             {},
                                             {}}));
}

TEST_F(SharedStore, SubmitAdStoresIntoTheNextFreeSlotAsTheStoreIsNow) {
  Start(AdStoreFile({{}, {}, {Posted("Bo Other", "first")}, {}}));
  screen.Press("x");  // shown the header with one ad; another node submits meanwhile
  ShowCategoryBoard(screen.context(), 3);
  OtherNodeSaves({{}, {}, {Posted("Bo Other", "first"), Posted("Cy Third", "second")}, {}});
  screen.door.clock.today = "06-15-2026";
  screen.Type("Third ad\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 3), MenuMode::browse);
  EXPECT_EQ(screen.StoreFile(),
            AdStoreFile({{},
                         {},
                         {Posted("Bo Other", "first"), Posted("Cy Third", "second"),
                          Posted("Ann Caller", "Third ad", "06-15-2026")},
                         {}}));
  EXPECT_EQ(Category(3).adCount, 3);
}

TEST_F(SharedStore, ACategoryFilledByAnotherNodeWhileTheCallerTypedStoresNothing) {
  std::vector<PostedAd> fortyNine;
  for (int n = 1; n <= 49; ++n) fortyNine.push_back(Posted("Bo Other", "ad " + std::to_string(n)));
  Start(AdStoreFile({fortyNine, {}, {}, {}}));
  std::vector<PostedAd> fifty = fortyNine;
  fifty.push_back(Posted("Cy Third", "the last one"));

  OtherNodeSavesWhileTheCallerTypes({fifty, {}, {}, {}});
  screen.Type("Too late\r\r\ryk");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::submit);

  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 49\n\x1b[1;30m\r");
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({fifty, {}, {}, {}}));
  EXPECT_EQ(Category(1).adCount, 50);
  const auto& writes = screen.writes();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[writes.size() - 3], full);
  EXPECT_EQ(writes[writes.size() - 2], "\x1b[36mPress any key to continue...\n\r");
  EXPECT_FALSE(screen.keysPending());
}

struct GoneCase {
  const char* name;
  std::vector<PostedAd> categoryTwoNow;  // what another node left in category 2
  std::string answer;
  std::vector<PostedAd> categoryTwoAfter;
};

class RemoveShownAd : public SharedStore, public ::testing::WithParamInterface<GoneCase> {};

// The caller is shown ad 202 ("b"), with "a" and "c" around it.
TEST_P(RemoveShownAd, FindsTheAdByItsContentWhereverItStandsAndRemovesNothingElse) {
  const GoneCase& gone = GetParam();
  Start(AdStoreFile(
      {{},
       {Posted("Ann Caller", "a"), Posted("Ann Caller", "b"), Posted("Ann Caller", "c")},
       {},
       {}}));
  OtherNodeSavesWhileTheCallerTypes({{}, gone.categoryTwoNow, {}, {}});
  screen.Type("202\ryk");
  RemoveAdScreen(screen.context());

  EXPECT_EQ(screen.Row(5), "b");  // the ad as the screen read it
  EXPECT_EQ(CountWrites(screen.writes(), gone.answer), 1);
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({{}, gone.categoryTwoAfter, {}, {}}));
}

INSTANTIATE_TEST_SUITE_P(
    OtherNodes, RemoveShownAd,
    ::testing::Values(
        GoneCase{"StillInItsSlot",
                 {Posted("Ann Caller", "a"), Posted("Ann Caller", "b"), Posted("Ann Caller", "c")},
                 removed,
                 {Posted("Ann Caller", "a"), Posted("Ann Caller", "c")}},
        GoneCase{"MovedByAnotherRemoval",
                 {Posted("Ann Caller", "c"), Posted("Ann Caller", "b")},
                 removed,
                 {Posted("Ann Caller", "c")}},
        GoneCase{"RemovedByAnotherNode",
                 {Posted("Ann Caller", "a"), Posted("Ann Caller", "c")},
                 gone,
                 {Posted("Ann Caller", "a"), Posted("Ann Caller", "c")}},
        GoneCase{
            "ReplacedByAnAdOfOtherContent",
            {Posted("Ann Caller", "a"), Posted("Ann Caller", "b2"), Posted("Ann Caller", "c")},
            gone,
            {Posted("Ann Caller", "a"), Posted("Ann Caller", "b2"), Posted("Ann Caller", "c")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedStore, ADamagedStoreIsKeptInABackupAndTheChangeGoesOnTheDoorsOwnCopy) {
  Start(AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}}));
  const std::string damaged = RecordHeader(1, 3) + "hand-edited\r\n";
  screen.directory.Write(adStoreFileName, damaged);
  screen.door.clock.today = "06-15-2026";
  screen.Type("New one\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);

  EXPECT_EQ(screen.directory.Read(std::string(adStoreFileName) + ".bad"), damaged);
  ASSERT_EQ(screen.door.fileNotices.size(), 1u);
  EXPECT_EQ(screen.door.fileNotices[0],
            (screen.directory.path() / adStoreFileName).string() +
                " is damaged (the file ends inside the record of category 1): its bytes are kept "
                "in zelpa.dat.bad, and the change is made on the ads this door last read");
  EXPECT_EQ(
      screen.StoreFile(),
      AdStoreFile({{Posted("Bo Other", "known"), Posted("Ann Caller", "New one", "06-15-2026")},
                   {},
                   {},
                   {}}));
}

// A save writes only the table's categories. What the store holds past
// them (the records of a category the operator took out, lines of their
// own, filler) is kept in a backup before the first change that drops it,
// and the operator told, as of any backup; a change that saves nothing,
// and later changes, add none.
TEST(StoreChange, WhatTheStoreHoldsPastItsCategoriesIsKeptAndToldBeforeASaveDropsIt) {
  const std::string four = AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}});
  const std::string three = AdStoreFile({{Posted("Bo Other", "known")}, {}, {}});
  struct Case {
    const char* what;
    std::string bytes;
    std::string dropped;  // what the notice says of the file; "": nothing is dropped
  };
  const std::string pastFour = "holds more than the records of 4 categories, from line 14";
  const std::vector<Case> cases = {
      {"a record of category 5",
       four + RecordHeader(5, 1) + "Gone\r\na\r\nb\r\nc\r\n01-01-2026\r\n;\r\n", pastFour},
      {"a line after the last record", four + "a note\r\n", pastFour},
      {"trailing NULs", four + std::string(512, '\0'), pastFour},
      {"text after an end-of-file byte", four + "\x1a" + "old ads",
       "holds more than the records of 4 categories, from line 13"},
      {"text after an end-of-file byte, fewer records", three + "\x1a" + "old ads",
       "holds more than the records of 3 categories, from line 11"},
      {"blank lines", four + " \r\n\r\n\t", ""},
      {"an end-of-file byte alone", four + "\x1a", ""},
  };
  const auto nothing = [](AdStore&, int) { return false; };
  const auto emptyCategory1 = [](AdStore& store, int) {
    store.category(1) = AdCategory{};
    return true;
  };
  const std::string backup = std::string(adStoreFileName) + ".bad";
  for (const Case& c : cases) {
    ScreenDoor screen;
    DoorContext& context = screen.context();
    screen.directory.Write(adStoreFileName, c.bytes);
    ASSERT_EQ(LoadAdStore(context.files, context.categories, context.ads, context.adsStamp),
              LoadResult::loaded)
        << c.what;
    ChangeAdStore(context, nothing);
    EXPECT_FALSE(screen.directory.Exists(backup)) << c.what;

    ChangeAdStore(context, emptyCategory1);
    EXPECT_EQ(screen.StoreFile(), AdStoreFile({{}, {}, {}, {}})) << c.what;
    EXPECT_EQ(screen.directory.Exists(backup), !c.dropped.empty()) << c.what;
    std::vector<std::string> told;
    if (!c.dropped.empty()) {
      EXPECT_EQ(screen.directory.Read(backup), c.bytes) << c.what;
      told.push_back((screen.directory.path() / adStoreFileName).string() + " " + c.dropped +
                     ": its bytes are kept in zelpa.dat.bad, and the save writes only what a door "
                     "reads of it");
    }
    ChangeAdStore(context, emptyCategory1);
    EXPECT_FALSE(screen.directory.Exists(backup + "2")) << c.what;
    EXPECT_EQ(screen.door.fileNotices, told) << c.what;
  }
}

// Another node's store may hold a line no door writes; the change saves it
// cut, its whole bytes kept first.
TEST_F(SharedStore, ALineLongerThanAnyDoorWritesIsKeptBeforeAChangeSavesItCut) {
  Start(AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}}));
  const std::string longLine(100000, 'x');
  OtherNodeSaves({{Posted("Bo Other", "known"), Posted("Cy Third", longLine)}, {}, {}, {}});
  const std::string longStore = screen.StoreFile();
  screen.door.clock.today = "06-15-2026";
  screen.Type("New one\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);

  EXPECT_EQ(screen.directory.Read(std::string(adStoreFileName) + ".bad"), longStore);
  EXPECT_EQ(screen.StoreFile(),
            AdStoreFile({{Posted("Bo Other", "known"), Posted("Cy Third", longLine.substr(0, 256)),
                          Posted("Ann Caller", "New one", "06-15-2026")},
                         {},
                         {},
                         {}}));
}

TEST_F(SharedStore, ADamagedFileAtAScreenLeavesTheDoorsCopyAndTheFileForTheNextChange) {
  Start(AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}}));
  const std::string damaged = RecordHeader(1, 3) + "hand-edited\r\n";
  screen.directory.Write(adStoreFileName, damaged);
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 1);
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 1\n\r");
  EXPECT_EQ(screen.StoreFile(), damaged);
  EXPECT_FALSE(screen.directory.Exists(std::string(adStoreFileName) + ".bad"));
}

TEST_F(SharedStore, ALockHeldTooLongGivesTheChangeUpNamingTheLockFileAndItsHolder) {
  Start(AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}}));
  const std::string before = screen.StoreFile();
  const StoreLock otherDoor(SystemFiles(), screen.directory.path() / adStoreFileName, 1.0);
  screen.context().lockWaitSeconds = 0.2;
  const StoreChange change = ChangeAdStore(
      screen.context(), [](AdStore& store, int) { return (store.category(1).adCount = 0) == 0; });
  EXPECT_TRUE(change.busy);
  EXPECT_FALSE(change.applied);
  const std::string holder = "process " + std::to_string(::getpid()) + " (";
  for (const std::string& report : {change.busyReport, screen.door.log.lines.at(0)}) {
    EXPECT_NE(report.find((screen.directory.path() / lockFileName).string()), std::string::npos)
        << report;
    EXPECT_NE(report.find(holder), std::string::npos) << report;
  }
  EXPECT_EQ(screen.StoreFile(), before);
  EXPECT_EQ(Category(1).adCount, 1);
}

// With one door alone, a change never reads its own save again, so no ad
// is purged before the next start: a category whose age is 0 keeps both
// ads of one session, on the board and in the file.
TEST_F(SharedStore, OneDoorAloneKeepsEveryAdOfTheSessionUntilTheNextStart) {
  screen.door.clock.today = "06-15-2026";
  screen.context().categories.category(1).expiryDays = 0;
  Start(AdStoreFile({{}, {}, {}, {}}));
  screen.Type("First ad\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  screen.Type("Second ad\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  const std::vector<PostedAd> both = {Posted("Ann Caller", "First ad", "06-15-2026"),
                                      Posted("Ann Caller", "Second ad", "06-15-2026")};
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({both, {}, {}, {}}));
  screen.Press("k");
  const std::size_t boardFrom = screen.writes().size();
  ShowCategoryBoard(screen.context(), 1);
  EXPECT_EQ(screen.writes().at(boardFrom + 1), "Advertisements here:\x1b[1;36m 2\n\r");
  EXPECT_EQ(Category(1).adCount, 2);
}

// A door's own last save is the store as its copy holds it: nothing but a
// door under the lock replaces it, so neither a screen nor the next change
// reads it again. Another program's save is read.
TEST(OwnLastSave, IsNotReadAgainByTheNextScreenOrChange) {
  struct Case {
    const char* what;
    bool anotherSavesMeanwhile;
    bool readAgain;
  };
  const std::vector<Case> cases = {
      {"the door's own save", false, false},
      {"another program's save after it", true, true},
  };
  const std::filesystem::path storePath = std::filesystem::path("/node") / adStoreFileName;
  for (const Case& c : cases) {
    MemoryStoreFiles disk;
    disk.Write(storePath, AdStoreFile({{}, {}, {}, {}}));
    const NodeDirectory files("/node", {}, disk);
    const CategoryTable categories = MenuBoardCategories();
    FakeClock clock;
    AdStore ads;
    FileStamp stamp;
    bool stampIsOwnSave = false;
    ASSERT_EQ(LoadAdStore(files, categories, ads, stamp), LoadResult::loaded);
    SharedAdStore store({ads, stamp, stampIsOwnSave}, files, categories, clock);
    const Ad ad = MakeAd("Ann Caller", "mine", "", "", clock.Today());
    ASSERT_EQ(store.StoreNewAd(1, ad, {}), ChangeOutcome::made) << c.what;
    if (c.anotherSavesMeanwhile) {
      disk.Write(storePath, AdStoreFile({{Posted("Ann Caller", "mine", clock.Today())},
                                         {Posted("Bo Other", "theirs", clock.Today())},
                                         {},
                                         {}}));
    }
    const int readsBefore = disk.opensForReading[storePath];
    store.Refresh();
    ASSERT_EQ(store.StoreNewAd(3, ad, {}), ChangeOutcome::made) << c.what;
    EXPECT_EQ(disk.opensForReading[storePath] > readsBefore, c.readAgain) << c.what;
    EXPECT_EQ(ads.category(2).adCount, c.anotherSavesMeanwhile ? 1 : 0) << c.what;
  }
}

// A lock another program holds past the caller's patience: the screens say
// so in one line, change nothing and go back to the menu.
TEST_F(SharedStore, ALockThatDoesNotComeIsOneLineOnTheScreenAndNothingChanges) {
  Start(AdStoreFile({{}, {Posted("Ann Caller", "a")}, {}, {}}));
  const std::string before = screen.StoreFile();
  screen.context().lockWaitSeconds = 0.1;
  const StoreLock otherProgram(SystemFiles(), screen.directory.path() / adStoreFileName, 1.0);
  const std::string busyLine = std::string(storeBusyText) + "\n\r";

  screen.Type("Not now\r\r\ryk");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  EXPECT_EQ(CountWrites(screen.writes(), busyLine), 1);
  EXPECT_FALSE(screen.keysPending());

  screen.Type("201\ryk");
  RemoveAdScreen(screen.context());
  EXPECT_EQ(CountWrites(screen.writes(),
                        "\x1b[10;1H" + std::string(storeBusyText) + std::string(13, ' ') + "\n\r"),
            1);
  EXPECT_EQ(screen.StoreFile(), before);
  EXPECT_EQ(screen.door.log.lines.size(), 2u);
  EXPECT_EQ(Category(2).adCount, 1);
}

struct WaitEnd {
  const char* name;
  WaitOutcome outcome;
  int exitStatus;  // -1: an error report
};

class LockWaitEnds : public ::testing::TestWithParam<WaitEnd> {};

// While the door waits for the lock, what ends a key wait ends it too, at
// once, with nothing changed.
TEST_P(LockWaitEnds, AtOnceOnASignalOrAHangUp) {
  ScreenDoor screen;
  DoorContext& context = screen.context();
  screen.directory.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
  const StoreLock otherProgram(SystemFiles(), screen.directory.path() / adStoreFileName, 1.0);
  screen.door.waiter.interruptions.push_back(GetParam().outcome);
  const auto start = std::chrono::steady_clock::now();
  int status = -2;
  try {
    ChangeAdStore(context, [](AdStore& store, int) { return ++store.category(1).adCount > 0; });
  } catch (const EndOfRun& end) {
    status = end.exitStatus;
  } catch (const DoorError&) {
    status = -1;
  }
  EXPECT_EQ(status, GetParam().exitStatus);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({{}, {}, {}, {}}));
}

INSTANTIATE_TEST_SUITE_P(Ends, LockWaitEnds,
                         ::testing::Values(WaitEnd{"Sigterm", WaitOutcome::Signal(SIGTERM), 143},
                                           WaitEnd{"Sighup", WaitOutcome::Signal(SIGHUP), 129},
                                           WaitEnd{"HangUp", WaitOutcome::HungUp(), -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sysop who cleans up the lock file while doors run. While the store's
// own file is locked, nobody else may replace it, and the change saves
// once. Without a store yet, the lock file alone guards it: a change whose
// lock file is deleted or replaced before its save does not save under it,
// and starts over under the lock that the name leads to now.
TEST(LockFileGone, DuringAChangeTheSaveStartsOverUnlessTheStoresFileIsLocked) {
  using CleanUp = std::function<void(const std::filesystem::path&)>;
  const CleanUp deleted = [](const std::filesystem::path& lock) { std::filesystem::remove(lock); };
  const CleanUp replaced = [](const std::filesystem::path& lock) {
    TempDir elsewhere;
    elsewhere.Write("new.lock", "");
    std::filesystem::copy_file(elsewhere.path() / "new.lock", lock.string() + ".new");
    std::filesystem::rename(lock.string() + ".new", lock);
  };
  const std::vector<std::string> storeOnly = {adStoreFileName};
  const std::vector<std::string> storeAndLock = {adStoreFileName, lockFileName};
  struct Case {
    const char* what;
    CleanUp cleanUp;
    bool storeExists;
    int attempts;
    std::vector<std::string> names;  // in the directory afterwards
  };
  const std::vector<Case> cases = {
      {"deleted", deleted, true, 1, storeOnly},
      {"replaced", replaced, true, 1, storeAndLock},
      {"deleted, no store yet", deleted, false, 2, storeAndLock},
      {"replaced, no store yet", replaced, false, 2, storeAndLock},
  };
  for (const Case& c : cases) {
    ScreenDoor screen;
    DoorContext& context = screen.context();
    if (c.storeExists) screen.directory.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
    const auto lockFile = screen.directory.path() / lockFileName;
    int attempts = 0;
    const StoreChange change = ChangeAdStore(context, [&](AdStore& store, int) {
      if (++attempts == 1) c.cleanUp(lockFile);
      store.category(1).slot(++store.category(1).adCount) = Ad{};
      store.category(1).slot(1).field(1) = "Ann Caller";
      return true;
    });
    EXPECT_TRUE(change.applied) << c.what;
    EXPECT_EQ(attempts, c.attempts) << c.what;
    EXPECT_EQ(screen.StoreFile(), AdStoreFile({{{"Ann Caller", "", "", "", ""}}, {}, {}, {}}))
        << c.what;
    EXPECT_EQ(screen.directory.Names(), c.names) << c.what << ": a temporary file was left";
  }
}

// Many doors change one store at once while its lock file is deleted every
// few milliseconds: every change that says it was made is in the store.
TEST(LockFileGone, DeletedAgainAndAgainWhileDoorsChangeTheStoreLosesNoAd) {
  constexpr int doors = 8;
  constexpr int changesEach = 40;
  TempDir node;
  bench::WriteDefaultDataFiles(node.path());
  ForkedDoors forked(node.path(), doors, [&](FakeDoor& door, int d) {
    int made = 0;
    for (int k = 0; k < changesEach; ++k) {
      Ad ad;
      ad.field(1) = "Door " + std::to_string(d);
      ad.field(2) = std::to_string(k);
      ad.field(5) = door.clock.Today();
      const int category = 1 + (d + k) % door.context.categories.categoryCount;
      if (StoreNewAd(door.context, category, ad) == ChangeOutcome::made) ++made;
    }
    return made;
  });
  std::atomic<bool> stop = false;
  std::thread cleaner([&] {
    while (!stop) {
      std::filesystem::remove(node.path() / lockFileName);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const int made = forked.TotalMade();
  stop = true;
  cleaner.join();

  const NodeDirectory files(node.path());
  CategoryTable categories;
  LoadCategoryTable(files, categories);
  AdStore store;
  ASSERT_EQ(LoadAdStore(files, categories, store), LoadResult::loaded);
  int stored = 0;
  for (int c = 1; c <= categories.categoryCount; ++c) stored += store.category(c).adCount;
  EXPECT_EQ(stored, made);
  EXPECT_EQ(made, std::min(doors * changesEach, categories.categoryCount * maxAdsPerCategory));
}

struct CutCase {
  const char* name;
  std::vector<std::vector<PostedAd>> left;  // what another program left of the store
  const char* missing;                      // as the notice names them
};

class CutStore : public SharedStore, public ::testing::WithParamInterface<CutCase> {};

// A store that another program left without the records of the last
// categories, where this door knows ads: the door keeps every ad the file
// holds (another node's new one too), and puts back its own in the
// categories the file lacks; nothing of the file is lost, so no backup.
TEST_P(CutStore, LosingCategoriesTheDoorHoldsAdsInGetsThemBackAndKeepsTheFile) {
  const std::vector<std::vector<PostedAd>> known = {{Posted("Bo Other", "one")},
                                                    {Posted("Bo Other", "two")},
                                                    {Posted("Bo Other", "three")},
                                                    {Posted("Bo Other", "four")}};
  Start(AdStoreFile(known));
  const CutCase& cut = GetParam();
  screen.directory.Write(adStoreFileName, AdStoreFile(cut.left));
  screen.door.clock.today = "06-15-2026";
  screen.Type("New one\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  std::vector<std::vector<PostedAd>> after;
  for (std::size_t c = 0; c < known.size(); ++c) {
    after.push_back(c < cut.left.size() ? cut.left[c] : known[c]);
  }
  after[0].push_back(Posted("Ann Caller", "New one", "06-15-2026"));
  EXPECT_EQ(screen.StoreFile(), AdStoreFile(after));
  EXPECT_FALSE(screen.directory.Exists(std::string(adStoreFileName) + ".bad"));
  EXPECT_EQ(screen.door.fileNotices,
            std::vector<std::string>{(screen.directory.path() / adStoreFileName).string() +
                                     " lacks the records of " + cut.missing +
                                     ", in which this door holds ads: the change puts back "
                                     "those it last read"});
}

INSTANTIATE_TEST_SUITE_P(
    OtherPrograms, CutStore,
    ::testing::Values(CutCase{"ToNothing", {}, "categories 1 to 4"},
                      CutCase{"AtTheEndOfARecord",
                              {{Posted("Bo Other", "one")},
                               {Posted("Bo Other", "two"), Posted("Cy Third", "new")}},
                              "categories 3 to 4"},
                      CutCase{"BeforeTheLastRecord",
                              {{}, {Posted("Bo Other", "two")}, {Posted("Bo Other", "three")}},
                              "category 4"}),
    [](const auto& info) { return std::string(info.param.name); });

// A screen shown while a sysop's edit under --with-lock lacks the last
// records goes on with the door's copy and tells nothing: --with-lock saves
// the edit whole before any change may land, and the change then lands on
// it.
TEST_F(SharedStore, AScreenDuringASysopsEditKeepsTheCopyAndTheChangeLandsOnTheEdit) {
  Start(AdStoreFile({{Posted("Bo Other", "one")},
                     {Posted("Bo Other", "two")},
                     {Posted("Bo Other", "three")},
                     {Posted("Bo Other", "four")}}));
  screen.directory.Write(adStoreFileName, AdStoreFile({{}, {Posted("Bo Other", "two")}}));
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 4);
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 1\n\r");
  EXPECT_EQ(screen.door.fileNotices, std::vector<std::string>{});

  OtherNodeSaves({{}, {Posted("Bo Other", "two")}, {}, {}});
  screen.door.clock.today = "06-15-2026";
  screen.Type("New one\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  EXPECT_EQ(
      screen.StoreFile(),
      AdStoreFile(
          {{Posted("Ann Caller", "New one", "06-15-2026")}, {Posted("Bo Other", "two")}, {}, {}}));
  EXPECT_EQ(screen.door.fileNotices, std::vector<std::string>{});
}

// Runs `check` in a child as user `uid` of group `gid` with the umask most
// systems give; true when it held.
bool HoldsAsUser(uid_t uid, gid_t gid, const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::umask(022);
    const bool became = ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    ::_exit(became && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// A door of `user` in `directory` loads its tables (writing the defaults,
// as a first run does) and submits one ad.
bool SubmitsAnAd(const std::filesystem::path& directory, const std::string& user) {
  FakeDoor door(directory);
  DoorContext& context = door.context;
  for (int start = 0; start < 4; ++start) {
    if (LoadLanguageTable(door.files, context.language) == LoadResult::loaded &&
        LoadCategoryTable(door.files, context.categories) == LoadResult::loaded &&
        LoadAdStore(door.files, context.categories, context.ads, context.adsStamp) ==
            LoadResult::loaded) {
      Ad ad;
      ad.field(1) = user;
      ad.field(5) = door.clock.Today();
      return StoreNewAd(context, 1, ad) == ChangeOutcome::made;
    }
  }
  return false;
}

// Two users of one group share a store as the README sets it up: a
// directory the group may write, new files in its group, and a store the
// group may write before the first door runs. Every file the doors make
// then lets the group read and write it, whatever their umask.
TEST(SharingOneGroup, ASecondUsersDoorChangesTheStoreTheFirstOneMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users";
  constexpr gid_t group = 65534;
  TempDir root;
  ::chmod(root.path().c_str(), 0755);
  const auto shared = root.path() / "zelphoria";
  std::filesystem::create_directory(shared);
  ASSERT_EQ(::chown(shared.c_str(), 0, group), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
  std::ofstream(shared / adStoreFileName).close();
  ASSERT_EQ(::chmod((shared / adStoreFileName).c_str(), 0664), 0);

  EXPECT_TRUE(HoldsAsUser(65534, group, [&] { return SubmitsAnAd(shared, "First User"); }));
  EXPECT_TRUE(HoldsAsUser(65533, group, [&] { return SubmitsAnAd(shared, "Second User"); }));
  for (const std::string& name : {std::string(adStoreFileName), lockFileName,
                                  std::string(languageFileName), std::string(categoryFileName)}) {
    struct stat status {};
    ASSERT_EQ(::stat((shared / name).c_str(), &status), 0) << name;
    EXPECT_EQ(status.st_mode & 0777, 0664u) << name;
    EXPECT_EQ(status.st_gid, group) << name;
  }
  const NodeDirectory files(shared);
  CategoryTable categories;
  LoadCategoryTable(files, categories);
  AdStore store;
  ASSERT_EQ(LoadAdStore(files, categories, store), LoadResult::loaded);
  EXPECT_EQ(store.category(1).adCount, 2);
}

}  // namespace
}  // namespace zelphoria::testing
