// The built door started from each board's drop file, as the board writes
// it: the caller on a pseudo-terminal, through to an ad stored under the
// caller's name; the operator named by level on the command line; and the
// caller's time on the real clock.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ad_store_fixture.h"
#include "caller_script.h"
#include "data/ad_store_file.h"
#include "door_process.h"
#include "drop_files.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

struct StartCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // in the board's drop directory
  std::string argument;  // the path given, under that directory; "" for the directory
  std::vector<std::string> environment;
  std::string author;
};

std::vector<StartCase> StartCases() {
  return {
      {"Door32OnASerialLine",
       {{"door32.sys", Door32File({.commType = "1", .handle = "5", .alias = "Joey"})}},
       "door32.sys",
       {},
       "Joey"},
      {"DoorSysWithLineFeeds",
       {{"DOOR.SYS", DoorSysFile({.alias = "JOEY", .lineEnd = "\n"})}},
       "DOOR.SYS",
       {},
       "JOEY"},
      {"DorinfoOfTheNodeWithLineFeeds",
       {{"DORINFO3.DEF", DropFile({.lineEnd = "\n"})}},
       "DORINFO3.DEF",
       {},
       "Joe Caller"},
      {"DorinfoWithABareSpeed",
       {{"DORINFO1.DEF", DropFile({.speedLine = "57600"})}},
       "DORINFO1.DEF",
       {},
       "Joe Caller"},
      {"DirectoryWithEveryFormat",
       {{"door32.sys", Door32File({.alias = "Dee ThirtyTwo", .lineEnd = "\n"})},
        {"door.sys", DoorSysFile({.alias = "Dee Sys", .lineEnd = "\n"})},
        {"dorinfo1.def", DropFile({.callerFirst = "Dora", .callerLast = "Info"})}},
       "",
       {},
       "Dee ThirtyTwo"},
      {"DirectoryWithTheNodesDorinfo",
       {{"DORINFO1.DEF", DropFile({.callerFirst = "First", .callerLast = "Node"})},
        {"DORINFO4.DEF", DropFile({.callerFirst = "Fourth", .callerLast = "Node"})}},
       "",
       {"SBBSNNUM=4"},
       "Fourth Node"},
  };
}

class DropFileStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(DropFileStart, StoresTheCallersAdUnderTheCallersName) {
  const StartCase& start = GetParam();
  TempDir node;
  TempDir drops;
  for (const auto& [name, bytes] : start.files) drops.Write(name, bytes);
  DoorOptions options;
  options.arguments = {(drops.path() / start.argument).string()};
  options.environment = start.environment;
  DoorProcess door(node.path(), options);

  ASSERT_TRUE(SubmitAd(door, 2, {"Tandem bike", "", "Two seats"})) << door.errorOutput();
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0);

  EXPECT_EQ(
      node.Read(adStoreFileName),
      AdStoreFile(
          {{}, {{start.author, "Tandem bike", "", "Two seats", TodayAsDoorWritesIt()}}, {}, {}}));
  EXPECT_EQ(door.errorOutput(), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, DropFileStart, ::testing::ValuesIn(StartCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SysopLevelOption, LetsACallerOfThatLevelRemoveAnotherCallersAd) {
  TempDir node;
  node.Write(adStoreFileName,
             AdStoreFile({{{"Ann Other", "Old sofa", "", "", TodayAsDoorWritesIt()}}, {}, {}, {}}));
  node.Write("DOOR32.SYS", Door32File({.securityLevel = "90"}));
  DoorOptions options;
  options.arguments = {"--sysop-level", "90", "DOOR32.SYS"};
  DoorProcess door(node.path(), options);

  ASSERT_TRUE(AwaitMenu(door));
  door.Send("r");
  ASSERT_TRUE(door.AwaitCaller("Ad # to remove:"));
  door.Send("101\r");
  ASSERT_TRUE(door.AwaitCaller("(y/n)"));
  door.Send("y");
  ASSERT_TRUE(door.AwaitCaller("Ad removed!"));
  door.Send(" ");
  ASSERT_TRUE(AwaitMenu(door));
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0);
  EXPECT_EQ(node.Read(adStoreFileName), AdStoreFile({{}, {}, {}, {}}));
}

// A caller who keeps pressing keys is ended when the drop file's one minute
// is up, long before the idle limit, without a word.
TEST(CallersTime, EndsARunThatKeepsGettingKeysOnTheRealClock) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile({.minutesLeft = "1"}));
  const double started = MonotonicNow();
  DoorProcess door(node.path());
  ASSERT_TRUE(AwaitMenu(door));
  std::optional<int> status;
  while (!(status = door.AwaitExit(5.0)) && MonotonicNow() - started < 90.0) door.Send("x");
  const double ran = MonotonicNow() - started;

  EXPECT_EQ(status, 0);
  EXPECT_GE(ran, 59.5);
  EXPECT_LE(ran, 70.0);
  EXPECT_EQ(door.callerSaw().find("Bye..."), std::string::npos);
}

}  // namespace
}  // namespace zelphoria::testing
