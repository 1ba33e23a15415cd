// One ad store shared by several nodes: screens read it again when another
// door saved it, and each change is made against the file under its lock.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "data/ad_store_file.h"
#include "data/store_lock.h"
#include "data/store_transaction.h"
#include "door_error.h"
#include "screen_door.h"
#include "screens/screens.h"

namespace zelphoria::testing {
namespace {

// Drives the submit, remove and board screens of one door while the test rewrites zelpa.dat as
// another node would, then compares the door's copy, its file and its output. Start writes and
// loads the store; OtherNodeSaves replaces the file at once, and OtherNodeSavesWhileTheCallerTypes
// delays that until the screen is shown. The tests on changes expect the file to be read again
// before it is saved, with a backup whenever the save would lose bytes. The StoreLock tests at the
// end take the lock directly, without any screen.
const std::string lockFileName = std::string(adStoreFileName) + lockFileSuffix;
// These answers are compared with whole writes, so the cursor move, the 53 blanks and the line end
// must all match exactly.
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
    // The stamp filled here belongs to the file as loaded; the screens later use it to tell
    // whether another node has saved.
    ASSERT_EQ(LoadAdStore(context.files, context.categories, context.ads, context.adsStamp),
              LoadResult::loaded);
  }
  // Another node's save lands right before the caller's next key.
  void OtherNodeSavesWhileTheCallerTypes(std::vector<std::vector<PostedAd>> categories) {
    // The hook holds its own copy of the categories because it runs after this method has
    // returned. It clears itself so that only one save happens, and does so last because clearing
    // discards what it captured.
    screen.door.view.onShow = [this, categories] {
      OtherNodeSaves(categories);
      screen.door.view.onShow = nullptr;
    };
  }
  void OtherNodeSaves(const std::vector<std::vector<PostedAd>>& categories) {
    // Renamed over the store, as every save is.
    TempDir elsewhere;
    elsewhere.Write(adStoreFileName, AdStoreFile(categories));
    // A rename works only within one file system, so both temporary directories must lie on the
    // same one. It also puts a new file in place instead of changing the old one.
    std::filesystem::rename(elsewhere.path() / adStoreFileName,
                            screen.directory.path() / adStoreFileName);
  }
  // The door's copy in memory, which may differ from what the file holds.
  const AdCategory& Category(int c) { return screen.context().ads.category(c); }

  ScreenDoor screen;
};

TEST_F(SharedStore, TheBoardShowsAnotherNodesNewAdAndKeepsItsCopyWhileTheFileStays) {
  Start(AdStoreFile({{Posted("Ann Caller", "mine")}, {}, {}, {}}));
  OtherNodeSaves({{Posted("Ann Caller", "mine"), Posted("Bo Other", "theirs")}, {}, {}, {}});
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 1);
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 2\n\r");
  // The blanks after "mine" show that the text ends there; the other node's ad stands further
  // along the same row.
  EXPECT_EQ(screen.Row(5).substr(0, 6), "mine  ");
  EXPECT_NE(screen.Row(5).find("theirs"), std::string::npos);

  // Unchanged since that read: no read again, so the copy stands.
  screen.context().ads.category(1).adCount = 1;
  screen.Press("k");
  ShowCategoryBoard(screen.context(), 1);
  // The file still holds two ads, so another read would have put the count back to 2.
  EXPECT_EQ(Category(1).adCount, 1);
}

TEST_F(SharedStore, EveryReadIsFollowedByThePurgeSoAnExpiredAdNeverComesBack) {
  screen.door.clock.today = "06-15-2026";
  // With today at 06-15 and a limit of 10 days, the ad of 05-01 is 45 days old and expires, while
  // the ad of 06-12 is 3 days old and stays.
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
  // The surviving ad has moved up from slot 2 to slot 1.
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
  // A save made from the copy loaded at the start, with its single ad, would have put the new ad
  // into slot 2 and lost Cy Third's.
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
  // One short of the 50 a category holds, so the caller is let in and the last slot is taken while
  // the text is being typed.
  for (int n = 1; n <= 49; ++n) fortyNine.push_back(Posted("Bo Other", "ad " + std::to_string(n)));
  Start(AdStoreFile({fortyNine, {}, {}, {}}));
  std::vector<PostedAd> fifty = fortyNine;
  fifty.push_back(Posted("Cy Third", "the last one"));

  OtherNodeSavesWhileTheCallerTypes({fifty, {}, {}, {}});
  // The final k answers the "Press any key" prompt that follows the refusal.
  screen.Type("Too late\r\r\ryk");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::submit);

  // The header still counts 49, which shows that the other save came after the screen had opened.
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 49\n\x1b[1;30m\r");
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({fifty, {}, {}, {}}));
  // The refused change still leaves the door with the other node's 50 ads, not the 49 it started
  // with.
  EXPECT_EQ(Category(1).adCount, 50);
  const auto& writes = screen.writes();
  // The size is unsigned, so subtracting 3 from a shorter list would wrap round; the assertion
  // stops the test first.
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[writes.size() - 3], full);
  EXPECT_EQ(writes[writes.size() - 2], "\x1b[36mPress any key to continue...\n\r");
  EXPECT_FALSE(screen.keysPending());
}

struct GoneCase {
  const char* name;
  std::vector<PostedAd> categoryTwoNow;  // what another node left in category 2
  // The whole text written to the caller, expected exactly once.
  std::string answer;
  std::vector<PostedAd> categoryTwoAfter;
};

// SharedStore is a plain fixture, so the parameter interface is added beside it for TEST_P.
class RemoveShownAd : public SharedStore, public ::testing::WithParamInterface<GoneCase> {};

// The caller is shown ad 202 ("b"), with "a" and "c" around it.
TEST_P(RemoveShownAd, FindsTheAdByItsContentWhereverItStandsAndRemovesNothingElse) {
  // Inside this test the name means the case and hides the answer text of the same name above.
  const GoneCase& gone = GetParam();
  Start(AdStoreFile(
      {{},
       {Posted("Ann Caller", "a"), Posted("Ann Caller", "b"), Posted("Ann Caller", "c")},
       {},
       {}}));
  OtherNodeSavesWhileTheCallerTypes({{}, gone.categoryTwoNow, {}, {}});
  // 202 is category 2, slot 2. The y confirms the removal and the k answers the prompt after it.
  screen.Type("202\ryk");
  RemoveAdScreen(screen.context());

  EXPECT_EQ(screen.Row(5), "b");  // the ad as the screen read it
  EXPECT_EQ(CountWrites(screen.writes(), gone.answer), 1);
  EXPECT_EQ(screen.StoreFile(), AdStoreFile({{}, gone.categoryTwoAfter, {}, {}}));
}

// In the second case "a" is gone and "c" stands in slot 1, so removing "b" must leave "c" alone.
// In the last case slot 2 is occupied, but by "b2" with the same author and date; only the text
// differs, and that is enough to leave it untouched.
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
  // The header promises three ads but the file ends after one line, so the record cannot be read
  // whole.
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
  // The damaged bytes contribute nothing: the saved store is the ad loaded at the start plus the
  // new one.
  EXPECT_EQ(
      screen.StoreFile(),
      AdStoreFile({{Posted("Bo Other", "known"), Posted("Ann Caller", "New one", "06-15-2026")},
                   {},
                   {},
                   {}}));
}

// A save writes only the table's categories. What the store holds past
// them (the records of a category the operator took out, lines of their
// own) is kept in a backup before the first change that drops it; a change
// that saves nothing, and later changes, add none.
TEST(StoreChange, WhatTheStoreHoldsPastItsCategoriesIsKeptBeforeASaveDropsIt) {
  const std::string four = AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}});
  struct Case {
    const char* what;
    std::string tail;  // after the records of categories 1 to 4
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"a record of category 5", RecordHeader(5, 1) + "Gone\r\na\r\nb\r\nc\r\n01-01-2026\r\n;\r\n",
       true},
      {"a line after the last record", "a note\r\n", true},
      {"text after an end-of-file byte", "\x1aold ads", true},
      {"blank lines", " \r\n\r\n\t", false},
      {"an end-of-file byte alone", "\x1a", false},
  };
  // A change returns whether it altered the store. With false nothing is saved, so no backup is
  // due even when the file has a tail.
  const auto nothing = [](AdStore&) { return false; };
  const auto emptyCategory1 = [](AdStore& store) {
    store.category(1) = AdCategory{};
    return true;
  };
  const std::string backup = std::string(adStoreFileName) + ".bad";
  for (const Case& c : cases) {
    // Each case gets a fresh directory, so a backup left by one cannot satisfy or spoil the next.
    ScreenDoor screen;
    DoorContext& context = screen.context();
    screen.directory.Write(adStoreFileName, four + c.tail);
    ASSERT_EQ(LoadAdStore(context.files, context.categories, context.ads, context.adsStamp),
              LoadResult::loaded)
        << c.what;
    ChangeAdStore(context, nothing);
    EXPECT_FALSE(screen.directory.Exists(backup)) << c.what;

    ChangeAdStore(context, emptyCategory1);
    EXPECT_EQ(screen.StoreFile(), AdStoreFile({{}, {}, {}, {}})) << c.what;
    // Blank lines and a bare end-of-file byte carry no content, so losing them calls for no
    // backup.
    EXPECT_EQ(screen.directory.Exists(backup), c.dropped) << c.what;
    if (c.dropped) {
      EXPECT_EQ(screen.directory.Read(backup), four + c.tail) << c.what;
    }
    // The first save already removed the tail, so this one has nothing left to keep and must not
    // start a second backup.
    ChangeAdStore(context, emptyCategory1);
    EXPECT_FALSE(screen.directory.Exists(backup + "2")) << c.what;
  }
}

// Another node's store may hold a line no door writes; the change saves it
// cut, its whole bytes kept first.
TEST_F(SharedStore, ALineLongerThanAnyDoorWritesIsKeptBeforeAChangeSavesItCut) {
  Start(AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}}));
  const std::string longLine(100000, 'x');
  OtherNodeSaves({{Posted("Bo Other", "known"), Posted("Cy Third", longLine)}, {}, {}, {}});
  // Read before the change, since this is the only copy of the uncut bytes to compare the backup
  // with.
  const std::string longStore = screen.StoreFile();
  screen.door.clock.today = "06-15-2026";
  screen.Type("New one\r\r\ry");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);

  EXPECT_EQ(screen.directory.Read(std::string(adStoreFileName) + ".bad"), longStore);
  // The line of 100000 characters comes back as its first 256; the ads around it are unaffected.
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
  // The count of 1 comes from the door's own copy, as the damaged header claims 3. Showing a
  // screen only reads, so setting the file aside is left to a change.
  EXPECT_EQ(screen.writes().at(1), "Advertisements here:\x1b[1;36m 1\n\r");
  EXPECT_EQ(screen.StoreFile(), damaged);
  EXPECT_FALSE(screen.directory.Exists(std::string(adStoreFileName) + ".bad"));
}

TEST_F(SharedStore, ALockHeldTooLongStopsTheChangeNamingTheLockFileAndLeavesTheStore) {
  Start(AdStoreFile({{Posted("Bo Other", "known")}, {}, {}, {}}));
  const std::string before = screen.StoreFile();
  // Held until the test ends, so the change below cannot get the lock within its 0.2 seconds.
  const StoreLock otherDoor(screen.directory.path() / adStoreFileName, 1.0);
  try {
    // The change empties category 1 and reports true, so if it ever ran, the store would be saved
    // without its ad and the last check would fail.
    ChangeAdStore(
        screen.context(), [](AdStore& store) { return (store.category(1).adCount = 0) == 0; }, 0.2);
    ADD_FAILURE() << "the change went on without the lock";
  } catch (const DoorError& error) {
    EXPECT_NE(std::string(error.what()).find((screen.directory.path() / lockFileName).string()),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(screen.StoreFile(), before);
}

// Two node directories reach one store through symbolic links, each by a
// path of its own: both take the lock next to the real file.
TEST(StoreLock, DoorsReachingTheStoreByOtherLinksTakeTheSameLock) {
  TempDir shared;
  shared.Write(adStoreFileName, AdStoreFile({{}, {}, {}, {}}));
  TempDir node1;
  TempDir node2;
  std::filesystem::create_symlink(shared.path() / adStoreFileName, node1.path() / adStoreFileName);
  std::filesystem::create_directory(node2.path() / "data");
  // The second node reaches the store through a linked directory, and its link target is relative
  // to the node directory rather than to the test's working directory.
  std::filesystem::create_symlink(shared.path(), node2.path() / "data" / "link");
  std::filesystem::create_symlink(std::filesystem::path("data") / "link" / adStoreFileName,
                                  node2.path() / "ZELPA.DAT");

  const auto storeOf = [](const TempDir& node) {
    return NodeDirectory(node.path()).RealPath(adStoreFileName);
  };
  const StoreLock first(storeOf(node1), 1.0);
  // Compares the files themselves, not their paths; both must exist, so this also shows that the
  // first lock created its file beside the real store.
  EXPECT_TRUE(
      std::filesystem::equivalent(LockFileOf(storeOf(node1)), shared.path() / lockFileName));
  // The second node fails only because its upper-case link resolves to the same store. Had it
  // locked a file in its own directory, it would have succeeded.
  EXPECT_THROW(StoreLock(storeOf(node2), 0.05), DoorError);
}

TEST(StoreLock, AWaitingDoorTakesTheLockAsSoonAsTheHolderLetsGo) {
  TempDir dir;
  const auto store = dir.path() / adStoreFileName;
  // Held by pointer so that the other thread can release it at a chosen moment.
  auto holder = std::make_unique<StoreLock>(store, 1.0);
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    holder.reset();
  });
  const StoreLock waiter(store, 5.0);
  letGo.join();
  // The holder lets go after 150 ms. The lower bound leaves room for the thread starting before
  // the wait does, and the upper one shows that the waiter did not sit out its 5 seconds.
  EXPECT_GE(waiter.waitedSeconds(), 0.1);
  EXPECT_LT(waiter.waitedSeconds(), 1.0);
}

TEST(StoreLock, AFileThatIsNoRegularFileIsNoLockFile) {
  TempDir dir;
  // A FIFO already occupies the lock file's name before the lock is tried.
  ASSERT_EQ(mkfifo((dir.path() / lockFileName).c_str(), 0600), 0);
  EXPECT_THROW(StoreLock(dir.path() / adStoreFileName, 0.05), DoorError);
}

TEST(StoreLock, ANewLockFileMayBeWrittenByWhoeverMayWriteTheStore) {
  TempDir dir;
  dir.Write(adStoreFileName, "");
  std::filesystem::permissions(dir.path() / adStoreFileName, std::filesystem::perms(0664));
  // This mask would turn a plain 0664 creation into 0644 and shut out the group that may write the
  // store. The mask applies to the whole process, so it is put back before the check.
  const mode_t umaskBefore = ::umask(022);
  { const StoreLock lock(dir.path() / adStoreFileName, 1.0); }
  ::umask(umaskBefore);
  // The lock has been released by now, so its file must outlive it.
  EXPECT_EQ(std::filesystem::status(dir.path() / lockFileName).permissions(),
            std::filesystem::perms(0664));
}

}  // namespace
}  // namespace zelphoria::testing
