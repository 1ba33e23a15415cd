// The screens for a caller without ANSI: the paths that do not come up in
// a session end to end, on the fake clock.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/ad_store_file.h"
#include "data/store_lock.h"
#include "door/screens/screen_text.h"
#include "door/start_door.h"
#include "drop_files.h"
#include "screen_door.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// Whether every byte is one a terminal without ANSI takes: printable
// ASCII, CR, LF, BS.
::testing::AssertionResult OnlyPlainBytes(const std::string& sent) {
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const char byte = sent[i];
    if ((byte >= ' ' && byte <= '~') || byte == '\r' || byte == '\n' || byte == '\b') continue;
    return ::testing::AssertionFailure()
           << "byte " << int(static_cast<unsigned char>(byte)) << " at " << i << " in:\n"
           << sent;
  }
  return ::testing::AssertionSuccess();
}

std::string Joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const std::string& write : writes) all += write;
  return all;
}

// The store's lock held past the caller's patience: the busy line is a
// line of its own on both screens that change the store, in plain text.
TEST(PlainForm, TheBusyLineStandsOnALineOfItsOwn) {
  ScreenDoor screen;
  screen.door.machine.UseCallerTerminal(CallerTerminal::ascii);
  screen.directory.Write(
      adStoreFileName,
      AdStoreFile({{}, {{ScreenDoor::callerName, "Old bike", "", "", "06-01-2026"}}, {}, {}}));
  DoorContext& context = screen.context();
  ASSERT_EQ(LoadAdStore(context.files, context.categories, context.ads, context.adsStamp),
            LoadResult::loaded);
  screen.context().lockWaitSeconds = 0.05;
  const StoreLock otherProgram(SystemFiles(), screen.directory.path() / adStoreFileName, 1.0);

  screen.Type("Not now\r\r\ryk");
  EXPECT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  screen.Type("201\ryk");
  RemoveAdScreen(screen.context());

  const std::string sent = Joined(screen.writes());
  EXPECT_TRUE(OnlyPlainBytes(sent));
  const std::string busy = std::string("\r\n") + storeBusyText + "\r\n";
  const std::size_t first = sent.find(busy);
  ASSERT_NE(first, std::string::npos) << sent;
  EXPECT_NE(sent.find("(y/n)\r\n" + std::string(storeBusyText) + "\r\nPress any key", first),
            std::string::npos)
      << sent;
  EXPECT_EQ(context.ads.category(2).adCount, 1);
}

// Eleven ads: the question between the pages waits at the end of its line,
// and the next page starts after a blank line with the whole header.
TEST(PlainForm, TheBoardsPagesFollowEachOther) {
  ScreenDoor screen;
  screen.door.machine.UseCallerTerminal(CallerTerminal::ascii);
  screen.FillCategory(3, 11);
  screen.Type("y ");
  ShowCategoryBoard(screen.context(), 3);

  const std::string sent = Joined(screen.writes());
  EXPECT_TRUE(OnlyPlainBytes(sent));
  const std::string pageTwo = "Ad 9 line 3" + std::string(27, ' ') + "|Ad 10 line 3\r\n309" +
                              std::string(27, '-') + "Author 9+310" + std::string(26, '-') +
                              "Author 10\r\nCotinue (Y/n)\r\n\r\n" + std::string(28, ' ') +
                              "Zelphoria Classified Ads" + "\r\n\r\nAdvertisements here: 11\r\n" +
                              std::string(38, '-') + "+" + std::string(38, '-') +
                              "\r\nAd 11 line 1" + std::string(26, ' ') + "|\r\n";
  EXPECT_NE(sent.find(pageTwo), std::string::npos) << sent;
  EXPECT_NE(sent.find("311" + std::string(26, '-') + "Author 11+" + std::string(38, '-') +
                      "\r\nPress any key to continue..."),
            std::string::npos)
      << sent;
}

// A caller without ANSI whose time runs out while typing an ad: the run
// ends as for any caller, after the last key echoed in plain text.
TEST(PlainForm, TheCallersTimeEndsTheRunInTheMiddleOfAnAd) {
  TempDir dir;
  dir.Write("DOOR32.SYS", Door32File({.minutesLeft = "2", .emulation = "0"}));
  FakeClock clock;
  FakeMachine machine(clock);
  ConsoleScreen console;
  Host host{console, machine, clock, dir.path(), dir.path() / "DOOR32.SYS"};
  machine.onOpen = [&clock](FakePort& port) {
    port.Receive("s", clock.now + 1.0);
    port.Receive("1", clock.now + 2.0);
    for (int n = 0; n < 10; ++n) port.Receive("ab", clock.now + 3.0 + 15.0 * n);
  };

  const RunEnd end = StartDoor(host);

  EXPECT_EQ(end.status, 0) << end.message;
  const std::string sent = machine.line.stream();
  EXPECT_TRUE(OnlyPlainBytes(sent));
  // Keys at 3 to 108 seconds: eight pairs echoed before the two minutes.
  std::string echoed;
  for (int n = 0; n < 8; ++n) echoed += "ab";
  EXPECT_NE(sent.find("Enter your ad (3 lines) now.\r\n" + echoed), std::string::npos) << sent;
  EXPECT_EQ(sent.find(echoed + "a"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("Is this what you want"), std::string::npos);
  EXPECT_EQ(dir.Read("zelpa.dat").find("abab"), std::string::npos);
}

}  // namespace
}  // namespace zelphoria::testing
