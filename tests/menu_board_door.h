#pragma once
// A door with the default language texts and four categories, as a first run
// in an empty node directory gives it, for tests that drive the screens.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/category_file.h"
#include "data/language_file.h"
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
class MenuBoardDoor {
 public:
  explicit MenuBoardDoor(bool localMode = false) : door(directory.path(), localMode) {
    door.context.language = MenuBoardLanguage();
    door.context.categories = MenuBoardCategories();
    door.context.drop.userName = "Ada Caller";
    door.context.drop.sysopName = "Sam Sysop";
  }
  DoorContext& context() { return door.context; }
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
  void PressEach(const std::string& keys) {
    for (const char key : keys) Press(std::string(1, key));
  }
  // Whether keys are scripted that the door has not taken.
  bool keysPending() const {
    return door.keyboard.pending() > 0 || (door.port != nullptr && door.port->nextArrival());
  }

  // Puts `count` ads into `category`: author "Author <slot>", text lines
  // "Ad <slot> line <n>".
  void FillCategory(int category, int count) {
    AdCategory& ads = door.context.ads.category(category);
    ads.adCount = count;
    for (int s = 1; s <= count; ++s) {
      Ad& ad = ads.slot(s);
      ad.field(1) = "Author " + std::to_string(s);
      for (int n = 1; n <= 3; ++n) {
        ad.field(n + 1) = "Ad " + std::to_string(s) + " line " + std::to_string(n);
      }
      ad.field(5) = "06-01-2026";
    }
  }

  TempDir directory;  // before the door, which keeps its path
  FakeDoor door;

 private:
  double lastArrival_ = 0.0;
};

// The port's writes cut at every clear-screen: one part per screen drawn.
inline std::vector<std::vector<std::string>> Screens(const std::vector<std::string>& writes) {
  std::vector<std::vector<std::string>> screens;
  for (const auto& write : writes) {
    if (screens.empty() || write.rfind("\x1b[2J", 0) == 0) screens.emplace_back();
    screens.back().push_back(write);
  }
  return screens;
}

inline void ExpectColors(const ConsoleScreen& console, int row, int first, int last, int color) {
  for (int column = first; column <= last; ++column) {
    EXPECT_EQ(console.cell(row, column).foreground, color) << "row " << row << " col " << column;
  }
}

}  // namespace zelphoria::testing
