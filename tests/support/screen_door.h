#pragma once
// A door with the default language texts and four categories, as a first run
// in an empty node directory gives it, and a caller, for tests that drive the
// screens.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "door/screens/screens.h"
#include "fake_host.h"
#include "temp_dir.h"

namespace zelphoria::testing {

// The tables a first run loads from the default files it writes.
inline LanguageTable MenuBoardLanguage() {
  TempDir directory;
  const NodeDirectory files(directory.path());
  WriteDefaultLanguageFile(files);
  LanguageTable table;
  LoadLanguageTable(files, table);
  return table;
}

inline CategoryTable MenuBoardCategories() {
  TempDir directory;
  const NodeDirectory files(directory.path());
  WriteDefaultCategoryFile(files);
  CategoryTable table;
  LoadCategoryTable(files, table);
  return table;
}

// A FakeDoor over a fresh temporary node directory, with the default tables.
class ScreenDoor {
 public:
  static constexpr char callerName[] = "Ann Caller";
  static constexpr char sysopName[] = "Sam Sysop";

  explicit ScreenDoor(bool localMode = false) : door(directory.path(), localMode) {
    door.context.language = MenuBoardLanguage();
    door.context.categories = MenuBoardCategories();
    door.context.drop.userName = callerName;
    door.context.drop.sysopName = sysopName;
  }

  DoorContext& context() { return door.context; }
  // A copy of the door's tables over another channel and clock, for a test
  // that wires the channel to something other than the fakes.
  DoorContext ContextOn(TerminalChannel& channel, Clock& clock) const {
    const DoorContext& tables = door.context;
    return DoorContext{tables.language, tables.categories, tables.ads, tables.drop,
                       channel,         door.files,        clock};
  }
  const ConsoleScreen& console() const { return door.console; }
  const std::vector<std::string>& writes() const { return door.port->writes; }

  // The next key, arriving after every key pressed before it: from the
  // caller's side, or from the console in local mode and for an extended
  // (two-byte) key.
  void Press(const std::string& key) {
    lastArrival_ = std::max(lastArrival_, door.clock.now) + 0.01;
    const double arrival = lastArrival_;
    if (door.port != nullptr && key.size() == 1) {
      door.CallerTypes(key, arrival);
    } else {
      door.keyboard.Type(key, arrival);
    }
  }
  void Keys(std::initializer_list<std::string> keys) {
    for (const auto& key : keys) Press(key);
  }
  // Each byte of `text` as a key of its own.
  void Type(const std::string& text) {
    for (const char key : text) Press(std::string(1, key));
  }
  // Whether keys are scripted that the door has not taken.
  bool keysPending() const {
    return door.keyboard.pending() > 0 || (door.port != nullptr && door.port->nextArrival());
  }

  // Puts `count` filled ads into the empty `category` (FilledAd).
  void FillCategory(int category, int count) {
    zelphoria::testing::FillCategory(door.context.ads, category, count);
  }
  void AddAd(int category, const Ad& ad) {
    zelphoria::testing::AddAd(door.context.ads, category, ad);
  }

  // The console text of a row without its trailing blanks.
  std::string Row(int row) const {
    std::string text = door.console.RowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  std::string StoreFile() const {
    return directory.Exists("zelpa.dat") ? directory.Read("zelpa.dat") : std::string();
  }

  TempDir directory;  // before the door, which keeps its path
  FakeDoor door;

 private:
  double lastArrival_ = 0.0;
};

// How a run of the main menu ended: the caller quit (the menu returned), or
// the scripted keys ran out and the idle limit ended the run.
enum class MenuEnd { quit, idleLimit };

inline MenuEnd RunMainMenu(DoorContext& context) {
  try {
    MainMenu(context);
    return MenuEnd::quit;
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.exitStatus, 0);
    return MenuEnd::idleLimit;
  }
}

inline long CountWrites(const std::vector<std::string>& writes, const std::string& text) {
  return std::count(writes.begin(), writes.end(), text);
}

// The port's writes cut at every clear-screen: one part per screen drawn.
inline std::vector<std::vector<std::string>> Screens(const std::vector<std::string>& writes) {
  std::vector<std::vector<std::string>> screens;
  for (const auto& write : writes) {
    if (screens.empty() || write.rfind("\x1b[2J", 0) == 0) screens.emplace_back();
    screens.back().push_back(write);
  }
  return screens;
}

inline void ExpectColors(const ConsoleScreen& console, int row, int first, int last,
                         ConsoleColor color) {
  for (int column = first; column <= last; ++column) {
    EXPECT_EQ(console.cell(row, column).foreground, color) << "row " << row << " col " << column;
  }
}

}  // namespace zelphoria::testing
