#pragma once
// A door with the default language texts and four categories, as a first run
// in an empty node directory gives it, for tests that drive the screens.

#include <algorithm>
#include <string>

#include "fake_host.h"
#include "temp_dir.h"

namespace zelphoria::testing {

inline LanguageTable MenuBoardLanguage() {
  LanguageTable table;
  const char* const texts[LanguageTable::lineCount] = {
      "                            Zelphoria Classified Ads",
      "Submit Ad",
      "Remove Ad",
      "Quit",
      "                             Submit Ad - Categories",
      "                                   Submit Ad",
      "Advertisements here:",
      "Enter your ad (3 lines) now.",
      "Is this what you want to add(Y/n)?",
      "                                   Remove Ads",
      "Ad # to remove:",
      "Are you sure you would like to remove this ad? (y/n)",
      "Press any key to continue...",
      "Ad removed!",
      "That ad does not exist.",
      "You did not write that ad.",
      "S  (letter for Submit)",
      "R  (letter for Remove)",
      "Q  (letter for Quit)",
      "Bye...",
      "Cotinue (Y/n)",
      "Y  (letter for Yes)",
      "N  (letter for No)",
      "Sorry, no space left.  Try another category or contact Sysop.",
      "",  // the default comment lines begin with ";" and load empty
      "",
  };
  for (int n = 1; n <= LanguageTable::lineCount; ++n) table.line(n) = texts[n - 1];
  return table;
}

inline CategoryTable MenuBoardCategories() {
  CategoryTable table;
  table.categoryCount = 4;
  for (int c = 1; c <= 4; ++c) {
    table.category(c).categoryName = "Category " + std::to_string(c);
    table.category(c).expiryDays = 120.0f;
  }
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

}  // namespace zelphoria::testing
