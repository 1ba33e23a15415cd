// The sysop's commands from the shell: listing, removing and purging ads,
// and holding the store's lock, on a store that doors share.

#include "kit/sysop_commands.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "ad_store_fixture.h"
#include "base/characters.h"
#include "base/cp437.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "door/store_changes.h"
#include "fake_host.h"
#include "forked_doors.h"
#include "full_store.h"
#include "kit/ad_listing.h"
#include "kit/data_file_check.h"
#include "kit/kit_store.h"
#include "kit/lock_holder.h"
#include "screen_door.h"
#include "temp_dir.h"
#include "terminal/host.h"

namespace zelphoria::testing {
namespace {

using Action = SysopCommandLine::Command;

const std::string categoryFile = " 2 \r\nCars\r\n 120 \r\n\"Boats, big\"\r\n 30 \r\n";

// Two categories: an ad with a code-page-437 letter and an escape, one of
// yesterday, and in the second an ad that expired in May.
const std::string storeFile =
    AdStoreFile({{{"Joey", "Caf\x82 racer", "red \x1b[2J", "call 555", "12-20-2026"},
                  {"Mary", "A", "B", "C", "12-24-2026"}},
                 {{"Old", "x", "y", "z", "05-01-2026"}}});

class SysopCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    node.Write(categoryFileName, categoryFile);
    node.Write(adStoreFileName, storeFile);
    clock.today = "12-25-2026";
  }
  SysopCommandRun Run(Action action, int adNumber = 0, bool json = false) {
    SysopCommandLine line;
    line.command = action;
    line.dataDirectory = node.path();
    line.adNumber = adNumber;
    line.json = json;
    return RunSysopCommand(line, clock, nullptr);
  }

  TempDir node;
  FakeClock clock;
};

// An ad's number is its category times 100 plus its place, so 102 is the second of category 1.
// Byte 0x82 is é in code page 437, and 0x1b is shown as a left arrow, so an escape sequence in an
// ad prints as text and does not clear the sysop's screen. The expired ad is neither counted nor
// listed.
TEST_F(SysopCommand, ListShowsEachCategoryAndItsAdsAsTheBoardNumbersThemInUtf8) {
  const SysopCommandRun run = Run(Action::listAds);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output,
            "Category 1: Cars (2 ads)\n"
            "  101  Joey, 12-20-2026, 5 days old, 115 days left\n"
            "       Caf\xc3\xa9 racer\n"
            "       red \xe2\x86\x90[2J\n"
            "       call 555\n"
            "  102  Mary, 12-24-2026, 1 day old, 119 days left\n"
            "       A\n"
            "       B\n"
            "       C\n"
            "Category 2: Boats, big (0 ads)\n");
  // Listing is reading: the expired ad stays in the file for a door's save.
  EXPECT_EQ(node.Read(adStoreFileName), storeFile);
  EXPECT_EQ(node.Names(), (std::vector<std::string>{adStoreFileName, categoryFileName}));
}

TEST_F(SysopCommand, ListAsJsonEscapesControlBytesAndGivesTheLettersAsUtf8) {
  const SysopCommandRun run = Run(Action::listAds, 0, true);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.output,
      "{\"today\":\"12-25-2026\",\"categories\":["
      "{\"number\":1,\"name\":\"Cars\",\"expiryDays\":120,\"adCount\":2,\"ads\":["
      "{\"number\":101,\"author\":\"Joey\",\"date\":\"12-20-2026\",\"ageDays\":5,"
      "\"daysLeft\":115,\"ageDaysExact\":5.0000076,"
      "\"lines\":[\"Caf\xc3\xa9 racer\",\"red \\u001b[2J\",\"call 555\"]},"
      "{\"number\":102,\"author\":\"Mary\",\"date\":\"12-24-2026\",\"ageDays\":1,"
      "\"daysLeft\":119,\"ageDaysExact\":1.0000076,\"lines\":[\"A\",\"B\",\"C\"]}]},"
      "{\"number\":2,\"name\":\"Boats, big\",\"expiryDays\":30,\"adCount\":0,\"ads\":[]}]}\n");
}

// One ad of category 1, posted on `posted`, listed on `today`.
struct ListedAge {
  const char* name;
  float expiryDays;
  std::string posted;
  std::string today;
  std::string shown;  // the ad's first line of the listing
};

std::string ListedOneAd(const ListedAge& listed, bool json) {
  CategoryTable categories;
  categories.categoryCount = 1;
  categories.category(1) = {"Cars", listed.expiryDays};
  AdStore store;
  AddAd(store, 1, MakeAd("A", "x", "y", "z", listed.posted));
  return json ? ListAdsAsJson(categories, store, listed.today)
              : ListAdsAsText(categories, store, listed.today);
}

void PrintTo(const ListedAge& listed, std::ostream* out) { *out << listed.name; }

class ListedAgeTest : public ::testing::TestWithParam<ListedAge> {};

// Whole days, as a door's purge counts them: the days left are the days the
// board still shows the ad, today among them, whatever the months do to the
// reckoned age.
TEST_P(ListedAgeTest, ShowsWholeDaysAsTheDoorsPurgeCountsThem) {
  const std::string text = ListedOneAd(GetParam(), false);
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "Category 1: Cars (1 ad)\n" + GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Ages, ListedAgeTest,
    ::testing::Values(
        // 26.4 days old; 31.8 on 03-01, the first day past 30.
        ListedAge{"PastTheEndOfFebruary", 30.0F, "01-30-2027", "02-26-2027",
                  "  101  A, 01-30-2027, 26 days old, 3 days left\n"},
        // 3.6 days old on 01-01, 5.6 on 01-03.
        ListedAge{"IntoTheNextYear", 5.0F, "12-28-2026", "12-30-2026",
                  "  101  A, 12-28-2026, 2 days old, 4 days left\n"},
        // A few millionths below 0: kept today with an expiry age of 0.
        ListedAge{"PostedTodayInMay", 0.0F, "05-10-2026", "05-10-2026",
                  "  101  A, 05-10-2026, 0 days old, 1 day left\n"},
        // The oldest the reckoning makes an ad is 729.4 days, on 12-31 of a
        // later year.
        ListedAge{"ReachedOnlyAtTheOldestAge", 729.0F, "01-01-2026", "12-25-2026",
                  "  101  A, 01-01-2026, 358 days old, 371 days left\n"},
        ListedAge{"OlderThanAnyAgeTheReckoningGives", 730.0F, "01-01-2026", "12-25-2026",
                  "  101  A, 01-01-2026, 358 days old, never expires\n"},
        ListedAge{"ACategoryThatKeepsItsAds", std::numeric_limits<float>::infinity(), "01-01-2026",
                  "12-25-2026", "  101  A, 01-01-2026, 358 days old, never expires\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The JSON has the whole days as the listing shows them, and the age the
// purge compares with the expiry age in full.
TEST(ListAdsAsJson, KeepsTheExactAgeBesideTheWholeDays) {
  const std::string json =
      ListedOneAd({"PostedTodayInMay", 0.0F, "05-10-2026", "05-10-2026", ""}, true);
  EXPECT_NE(json.find("\"ageDays\":0,\"daysLeft\":1,\"ageDaysExact\":-"), std::string::npos)
      << json;
  const float exact = std::strtof(json.c_str() + json.find("Exact\":") + 7, nullptr);
  EXPECT_LT(exact, 0.0F);
  EXPECT_GT(exact, -0.001F);

  EXPECT_NE(ListedOneAd({"Never", 730.0F, "01-01-2026", "12-25-2026", ""}, true)
                .find("\"ageDays\":358,\"daysLeft\":null,\"ageDaysExact\":358.4,"),
            std::string::npos);
  // The category's expiry age too: the shortest figure that reads back as it.
  EXPECT_NE(ListedOneAd({"Tenths", 30.4F, "01-01-2026", "01-02-2026", ""}, true)
                .find("\"expiryDays\":30.4,"),
            std::string::npos);
}

// The JSON string of a text, decoded: its escapes taken back, as UTF-8.
std::string DecodeJsonString(const std::string& json) {
  std::string text;
  // Starts after the opening quote and stops before the closing one. The test is written with i +
  // 1 so that an empty string ends the loop at once, where size - 1 would wrap round.
  for (std::size_t i = 1; i + 1 < json.size(); ++i) {
    if (json[i] != '\\') {
      text.push_back(json[i]);
    } else if (json[++i] == 'u') {
      text.push_back(static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16)));
      i += 4;
    } else {
      // Right for an escaped quote or backslash, which stand for themselves. A letter escape such
      // as \n would come out as the letter, so the round trip below fails if JsonText uses one.
      text.push_back(json[i]);
    }
  }
  return text;
}

// JSON lets DEL and the C0 controls through raw where a string may hold
// them; a terminal showing the output would act on them.
TEST(JsonText, EscapesEveryControlByteAndNoCharacterBesideThem) {
  const struct {
    char byte;
    std::string json;
  } cases[] = {
      {'\0', "\"\\u0000\""},   {'\x1f', "\"\\u001f\""},  {' ', "\" \""},    {'~', "\"~\""},
      {'\x7f', "\"\\u007f\""}, {'\x80', "\"\xc3\x87\""}, {'"', "\"\\\"\""}, {'\\', "\"\\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonText(std::string(1, c.byte)), c.json)
        << "byte " << static_cast<int>(static_cast<unsigned char>(c.byte));
  }
}

// What may not go out raw is escaped as its code point, and nothing else
// is: a character added to that judgement reaches the JSON too.
TEST(JsonText, EscapesExactlyWhatMayNotGoOutRaw) {
  for (int b = 0; b < 256; ++b) {
    if (b == '"' || b == '\\') continue;
    const char32_t character =
        b < 128 ? static_cast<char32_t>(b) : Cp437ToUnicode(static_cast<unsigned char>(b));
    std::string shown;
    if (MayNotGoOutRaw(character)) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(character));
      shown = escape;
    } else {
      AppendUtf8(shown, character);
    }
    EXPECT_EQ(JsonText(std::string(1, static_cast<char>(b))), "\"" + shown + "\"") << "byte " << b;
  }
}

// The system's own table of code page 437 (glibc's iconv) takes every
// character back to its byte.
TEST(JsonText, GivesEveryByteBackThroughTheSystemsCodePage437) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  std::string utf8 = DecodeJsonString(JsonText(everyByte));
  const iconv_t converter = iconv_open("CP437", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP437 in iconv";
  std::string back(everyByte.size() + 16, '\0');
  char* in = utf8.data();
  std::size_t inLeft = utf8.size();
  char* out = back.data();
  std::size_t outLeft = back.size();
  EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(converter);
  back.resize(back.size() - outLeft);
  EXPECT_EQ(back, everyByte);
}

struct RemoveCase {
  const char* name;
  int number;
  int status;
  std::string output;                             // all of it
  std::vector<std::vector<PostedAd>> storeAfter;  // empty: the file unchanged
};

// SysopCommand is already a Test, so the parameter comes through WithParamInterface; TestWithParam
// would bring in a second Test base.
class RemoveByNumber : public SysopCommand, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveByNumber, RemovesAsTheOperatorDoesOrChangesNothing) {
  const RemoveCase& remove = GetParam();
  const SysopCommandRun run = Run(Action::removeAd, remove.number);
  EXPECT_EQ(run.status, remove.status);
  EXPECT_EQ(run.output, remove.output);
  if (remove.storeAfter.empty()) {
    EXPECT_EQ(run.errors, "zelphoria: there is no ad " + std::to_string(remove.number) + "\n");
    EXPECT_EQ(node.Read(adStoreFileName), storeFile);
  } else {
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(node.Read(adStoreFileName), AdStoreFile(remove.storeAfter));
  }
  EXPECT_FALSE(node.Exists(std::string(adStoreFileName) + ".bad"));
}

// Removing 101 moves the last ad, 102, into its place, which is why the output tells the new
// number; removing 102 moves nothing. The other numbers are refused: 103 is past the two ads, 201
// has expired, 301 names a third category where there are two, 100 is place 0, and 0 is category
// 0.
INSTANTIATE_TEST_SUITE_P(
    Numbers, RemoveByNumber,
    ::testing::Values(
        // The save drops the expired ad of category 2 too, as a door's does.
        RemoveCase{"TheFirstAdTheLastMovesIn",
                   101,
                   0,
                   "Removed ad 101 of Joey, 12-20-2026, from category 1 Cars:\n"
                   "  Caf\xc3\xa9 racer\n  red \xe2\x86\x90[2J\n  call 555\n"
                   "Ad 102 is now ad 101.\n",
                   {{{"Mary", "A", "B", "C", "12-24-2026"}}, {}}},
        RemoveCase{"TheLastAd",
                   102,
                   0,
                   "Removed ad 102 of Mary, 12-24-2026, from category 1 Cars:\n  A\n  B\n  C\n",
                   {{{"Joey", "Caf\x82 racer", "red \x1b[2J", "call 555", "12-20-2026"}}, {}}},
        RemoveCase{"PastTheCategorysAds", 103, 1, "", {}},
        RemoveCase{"AnExpiredOne", 201, 1, "", {}},
        RemoveCase{"ACategoryThatIsNotThere", 301, 1, "", {}},
        RemoveCase{"SlotZero", 100, 1, "", {}}, RemoveCase{"Zero", 0, 1, "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SysopCommand, PurgeSavesWithoutTheExpiredAdsAndSavesNothingWhenNoneHasExpired) {
  const SysopCommandRun run = Run(Action::purgeAds);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "Purged 1 ad that had expired.\n");
  const std::string purged =
      AdStoreFile({{{"Joey", "Caf\x82 racer", "red \x1b[2J", "call 555", "12-20-2026"},
                    {"Mary", "A", "B", "C", "12-24-2026"}},
                   {}});
  EXPECT_EQ(node.Read(adStoreFileName), purged);
  // Taken after the first purge, as the second must leave the file unwritten, which the bytes
  // alone would not show: a needless save could write the same ones.
  const FileStamp saved = NodeDirectory(node.path()).Stamp(adStoreFileName);

  const SysopCommandRun again = Run(Action::purgeAds);
  EXPECT_EQ(again.output, "Purged 0 ads that had expired.\n");
  EXPECT_EQ(NodeDirectory(node.path()).Stamp(adStoreFileName), saved);
}

TEST_F(SysopCommand, ASaveThatDropsRecordsPastTheCategoriesKeepsTheOldStoreFirstAndSaysSo) {
  // The record of a third category, taken out of zelpc.dat.
  const std::string withMore =
      storeFile + RecordHeader(3, 1) + "Kept\r\na\r\nb\r\nc\r\n12-01-2026\r\n;\r\n";
  node.Write(adStoreFileName, withMore);
  const SysopCommandRun run = Run(Action::removeAd, 102);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(node.Read(std::string(adStoreFileName) + ".bad"), withMore);
  EXPECT_EQ(run.errors, "zelphoria: " + (node.path() / adStoreFileName).string() +
                            " holds more than the records of 2 categories, from line 20: its "
                            "bytes are kept in zelpa.dat.bad, and the save writes only what a "
                            "door reads of it\n");
}

// A command holds no copy of the store: what it cannot read it leaves as it
// is, with every other file, and says why.
struct UnusableCase {
  const char* name;
  std::string file;
  std::string bytes;  // empty: the file is missing
  std::string error;  // a part of what is said
};

class UnusableFile : public SysopCommand, public ::testing::WithParamInterface<UnusableCase> {};

// The names in the directory but the lock file, which every change makes.
std::vector<std::string> NamesButTheLock(const TempDir& node) {
  std::vector<std::string> names = node.Names();
  std::erase(names, std::string(adStoreFileName) + lockFileSuffix);
  return names;
}

TEST_P(UnusableFile, StopsEveryCommandAndChangesNothing) {
  const UnusableCase& unusable = GetParam();
  if (unusable.bytes.empty()) {
    std::filesystem::remove(node.path() / unusable.file);
  } else {
    node.Write(unusable.file, unusable.bytes);
  }
  const std::vector<std::string> names = node.Names();
  const std::string store = node.Exists(adStoreFileName) ? node.Read(adStoreFileName) : "";
  // The three commands run one after another on the same directory, so a change made by one would
  // be seen after it. In the usual store 101 is an ad, so the removal is stopped by the file and
  // not by its number.
  for (const Action action : {Action::listAds, Action::removeAd, Action::purgeAds}) {
    const SysopCommandRun run = Run(action, 101);
    EXPECT_EQ(run.status, sysopCommandFailedStatus);
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(unusable.error), std::string::npos) << run.errors;
    EXPECT_EQ(NamesButTheLock(node), names);
    if (!store.empty()) {
      EXPECT_EQ(node.Read(adStoreFileName), store);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableFile,
    ::testing::Values(
        UnusableCase{"DamagedStore", adStoreFileName, RecordHeader(1, 3) + "Joey\r\n",
                     "zelpa.dat is damaged (line 2: the file ends inside the record of category "
                     "1); nothing was changed"},
        UnusableCase{"DamagedCategories", categoryFileName, " 3 \r\nCars\r\n 120 \r\n",
                     "zelpc.dat is damaged (line 3: holds fewer categories than its count of 3)"},
        UnusableCase{"NoCategories", categoryFileName, "", "zelpc.dat is missing"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike a missing category file, which stops the commands, a missing store reads as empty. The
// removal then fails because there is no ad 101; it leaves its lock file behind but writes no
// store.
TEST_F(SysopCommand, AMissingStoreIsOneWithoutAdsAndIsNotWrittenByAList) {
  std::filesystem::remove(node.path() / adStoreFileName);
  EXPECT_EQ(Run(Action::listAds).output,
            "Category 1: Cars (0 ads)\nCategory 2: Boats, big (0 ads)\n");
  EXPECT_EQ(Run(Action::removeAd, 101).status, sysopCommandFailedStatus);
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"zelpa.dat.lock", categoryFileName}));
}

TEST_F(SysopCommand, ALockThatDoesNotComeChangesNothing) {
  const NodeDirectory files(node.path());
  // The holder and the one who waits are in the same process here, so the test needs a lock that
  // shuts out a second StoreLock of its own process too.
  const StoreLock held(files.RealPath(adStoreFileName), 1.0);
  const CommandChangeResult result = ChangeStoreFromShell(
      files, ReadCategoriesForCommand(files), clock, [](AdStore&, int) { return true; }, 0.05);
  EXPECT_TRUE(result.busy);
  EXPECT_FALSE(result.saved);
  EXPECT_NE(result.busyReport.find("zelpa.dat.lock"), std::string::npos);
  EXPECT_EQ(node.Read(adStoreFileName), storeFile);
}

class EventsOfTheShell : public EventLog {
 public:
  void SetCaller(const std::string&, const std::string&) override {}
  void Record(const std::string& event) override { events.push_back(event); }
  std::vector<std::string> events;
};

TEST_F(SysopCommand, RemovalsAndPurgesGoToTheLogAndNothingElseDoes) {
  EventsOfTheShell log;
  SysopCommandLine line;
  line.dataDirectory = node.path();
  for (const Action action : {Action::listAds, Action::checkFiles}) {
    line.command = action;
    RunSysopCommand(line, clock, &log);
  }
  line.command = Action::removeAd;
  line.adNumber = 102;
  RunSysopCommand(line, clock, &log);
  line.adNumber = 103;
  RunSysopCommand(line, clock, &log);
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "removed ad 102 of \"Mary\" in category 1 \"Cars\", as the sysop",
                            "purged 1 expired ad",
                        }));
}

// ---- --with-lock ----

struct LockedCommandCase {
  const char* name;
  std::vector<std::string> command;
  int status;
};

class WithLock : public ::testing::TestWithParam<LockedCommandCase> {};

TEST_P(WithLock, PassesTheCommandsStatusOn) {
  TempDir node;
  EXPECT_EQ(RunWithStoreLock(NodeDirectory(node.path()), GetParam().command).status,
            GetParam().status);
}

// The last three follow the shell's conventions: 128 plus the signal for a killed command, here
// 128 + 15 = 143 for SIGTERM, 127 for a command not found and 126 for a file that exists but
// cannot be run.
INSTANTIATE_TEST_SUITE_P(
    Commands, WithLock,
    ::testing::Values(LockedCommandCase{"Success", {"true"}, 0},
                      LockedCommandCase{"ItsOwnStatus", {"sh", "-c", "exit 3"}, 3},
                      LockedCommandCase{"KilledBySignal", {"sh", "-c", "kill -TERM $$"}, 143},
                      LockedCommandCase{"NotFound", {"zelphoria-no-such-command"}, 127},
                      LockedCommandCase{"NotExecutable", {"/dev/null"}, 126}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WithLock, HoldsTheDoorsLockWhileTheCommandRunsAndLetsGoAfter) {
  TempDir node;
  const NodeDirectory files(node.path());
  const std::filesystem::path store = files.RealPath(adStoreFileName);
  std::thread command([&] { RunWithStoreLock(files, {"sleep", "0.5"}); });
  // The command should have the lock by 200 ms and keeps it until about 500 ms, so the short
  // attempt below falls inside that time.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // An EXPECT and not an ASSERT, as leaving the test before the join would destroy a running
  // thread and end the process.
  EXPECT_THROW(StoreLock(store, 0.05), StoreBusy);
  command.join();
  EXPECT_NO_THROW(StoreLock(store, 0.05));
}

// Once the file is deleted, another process can make a new one of that name and lock it, so the
// lock held no longer keeps others out. The command's status is still passed on; the warning
// carries the news.
TEST(WithLock, TellsWhenTheLockFileWasDeletedWhileTheCommandRan) {
  TempDir node;
  const LockedRun run = RunWithStoreLock(NodeDirectory(node.path()),
                                         {"rm", (node.path() / "zelpa.dat.lock").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.warning.find("was deleted or replaced while rm ran"), std::string::npos);
}

// A store that a command under the lock wrote is the sysop's: a door that
// runs, holding ads in every category, makes its next change on it, not on
// its own copy. One with fewer records than zelpc.dat has categories is
// saved whole when the command ends, as a door that starts reads it; one
// that is whole stays byte for byte as the command left it.
TEST(WithLock, ASysopsEditOfTheStoreOutlivesTheNextChangeOfARunningDoor) {
  const PostedAd known = {"Bo Other", "known", "", "", "06-01-2026"};
  const PostedAd kept = {"Bo Other", "kept", "", "", "06-01-2026"};
  const PostedAd mine = {"Ann Caller", "New one", "", "", "06-15-2026"};
  const std::string fewerWithLineFeeds = [&] {
    std::string bytes = AdStoreFile({{kept}, {}});
    std::erase(bytes, '\r');
    return bytes;
  }();
  struct Case {
    const char* what;
    std::string edited;
    std::string afterCommand;  // the store once --with-lock has let go
    std::string report;        // after the store's path
    std::vector<std::vector<PostedAd>> afterChange;
  };
  const std::vector<Case> cases = {
      {"fewer records",
       AdStoreFile({{kept}, {}}),
       AdStoreFile({{kept}, {}, {}, {}}),
       " held the records of 2 of 4 categories: saved whole, the others without ads, so that "
       "running doors take it as it is\n",
       {{kept, mine}, {}, {}, {}}},
      {"fewer records, with LF line ends",
       fewerWithLineFeeds,
       AdStoreFile({{kept}, {}, {}, {}}),
       " held the records of 2 of 4 categories: saved whole, the others without ads, so that "
       "running doors take it as it is\n",
       {{kept, mine}, {}, {}, {}}},
      {"no record at all",
       "",
       AdStoreFile({{}, {}, {}, {}}),
       " held the records of 0 of 4 categories: saved whole, the others without ads, so that "
       "running doors take it as it is\n",
       {{mine}, {}, {}, {}}},
      {"every record",
       AdStoreFile({{kept}, {}, {}, {known}}),
       AdStoreFile({{kept}, {}, {}, {known}}),
       "",
       {{kept, mine}, {}, {}, {known}}},
  };
  for (const Case& c : cases) {
    ScreenDoor screen;
    screen.directory.Write(categoryFileName, DefaultCategoryFileBytes());
    screen.directory.Write(adStoreFileName, AdStoreFile({{known}, {known}, {known}, {known}}));
    DoorContext& context = screen.context();
    ASSERT_EQ(LoadAdStore(context.files, context.categories, context.ads, context.adsStamp),
              LoadResult::loaded);
    TempDir sysop;
    sysop.Write("edited", c.edited);
    const NodeDirectory files(screen.directory.path());
    const LockedRun run = RunWithStoreLock(files, {"cp", (sysop.path() / "edited").string(),
                                                   files.RealPath(adStoreFileName).string()});
    EXPECT_EQ(run.status, 0) << c.what;
    EXPECT_EQ(
        run.storeReport,
        c.report.empty() ? "" : "zelphoria: " + files.RealPath(adStoreFileName).string() + c.report)
        << c.what;
    EXPECT_EQ(screen.StoreFile(), c.afterCommand) << c.what;

    screen.door.clock.today = "06-15-2026";
    ASSERT_EQ(StoreNewAd(context, 1, MakeAd(mine)), ChangeOutcome::made) << c.what;
    EXPECT_EQ(screen.StoreFile(), AdStoreFile(c.afterChange)) << c.what;
    EXPECT_EQ(screen.door.fileNotices, std::vector<std::string>{}) << c.what;
    EXPECT_FALSE(screen.directory.Exists(std::string(adStoreFileName) + ".bad")) << c.what;
  }
}

// A store the command left that no door can use as it is: said as --check
// says it, and left for the sysop to mend.
TEST(WithLock, SaysWhatDoorsDoWithADamagedStoreTheCommandLeft) {
  TempDir node;
  node.Write(categoryFileName, DefaultCategoryFileBytes());
  const std::string damaged = RecordHeader(1, 3) + "hand-edited\r\n";
  node.Write("edited", damaged);
  const NodeDirectory files(node.path());
  const LockedRun run = RunWithStoreLock(
      files, {"cp", (node.path() / "edited").string(), (node.path() / adStoreFileName).string()});
  EXPECT_EQ(run.storeReport,
            "zelphoria: as the command left it, " + (node.path() / adStoreFileName).string() +
                " is damaged at line 2: the file ends inside the record of category 1\n  a door "
                "keeps its bytes in a backup (zelpa.dat.bad, or the next free zelpa.dat.badN) and "
                "writes a store without ads\n  a door that runs already saves the ads it last read "
                "in its place, with its next change\n");
  EXPECT_EQ(node.Read(adStoreFileName), damaged);
}

// ---- Commands while doors change the store ----

// Doors store new ads in categories 2 to 4 while the sysop lists, checks,
// purges and removes the ads of category 1 and copies the store under its
// lock: no ad of a door is lost, exactly the chosen ads go, and the store
// is sound after every step.
TEST(SysopCommandsWhileDoorsRun, LoseNoAdOfADoorAndLeaveTheStoreSound) {
  constexpr int doors = 4;
  constexpr int adsEach = 30;
  constexpr int sysopsAds = 12;
  TempDir node;
  bench::WriteDefaultDataFiles(node.path());
  FakeClock clock;
  {
    const NodeDirectory files(node.path());
    CategoryTable categories;
    LoadCategoryTable(files, categories);
    AdStore store;
    for (int k = 0; k < sysopsAds; ++k)
      AddAd(store, 1, MakeAd("Spammer", std::to_string(k), "", "", clock.Today()));
    SaveAdStore(files, categories, store);
  }
  ForkedDoors forked(node.path(), doors, [&](FakeDoor& door, int d) {
    int made = 0;
    for (int k = 0; k < adsEach; ++k) {
      const Ad ad =
          MakeAd("Door " + std::to_string(d), std::to_string(k), "", "", door.clock.Today());
      if (StoreNewAd(door.context, 2 + (d + k) % 3, ad) == ChangeOutcome::made) ++made;
    }
    return made;
  });

  SysopCommandLine line;
  line.dataDirectory = node.path();
  const auto run = [&](Action action, int number = 0) {
    line.command = action;
    line.adNumber = number;
    return RunSysopCommand(line, clock, nullptr);
  };
  int removed = 0;
  for (int round = 0; round < sysopsAds; ++round) {
    EXPECT_EQ(run(Action::listAds).status, 0);
    EXPECT_TRUE(CheckDataFiles(NodeDirectory(node.path())).sound);
    EXPECT_EQ(run(Action::purgeAds).status, 0);
    const SysopCommandRun removal = run(Action::removeAd, 100 + sysopsAds - round);
    EXPECT_EQ(removal.status, 0) << removal.errors;
    EXPECT_NE(removal.output.find(" of Spammer, "), std::string::npos) << removal.output;
    if (removal.status == 0) ++removed;
    if (round == sysopsAds / 2) {
      const LockedRun copy =
          RunWithStoreLock(NodeDirectory(node.path()),
                           {"sh", "-c",
                            "cd '" + node.path().string() +
                                "' && cp zelpa.dat copy && sleep 0.2 && cmp -s zelpa.dat copy"});
      EXPECT_EQ(copy.status, 0) << "the store changed while its lock was held";
    }
  }
  const int made = forked.TotalMade();

  const NodeDirectory files(node.path());
  const CategoryTable categories = ReadCategoriesForCommand(files);
  const AdStore store = ReadStoreForCommand(files, categories, clock);
  EXPECT_EQ(store.category(1).adCount, sysopsAds - removed);
  EXPECT_EQ(CountAds(categories, store), made + sysopsAds - removed);
  EXPECT_EQ(made, doors * adsEach);
  EXPECT_TRUE(CheckDataFiles(files).sound);
}

}  // namespace
}  // namespace zelphoria::testing
