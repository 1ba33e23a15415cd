#pragma once
// A door over a fresh directory with the default language texts, four
// categories and a caller, for driving whole screens.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fake_host.h"
#include "temp_dir.h"

namespace zelphoria::testing {

inline void FillDefaultLanguage(LanguageTable& language) {
  const std::string texts[LanguageTable::lineCount] = {
      "                                   Zelphoria",
      "Submit Ad",
      "Remove Ad",
      "Quit",
      std::string(29, ' ') + "Submit Ad - Categories",
      std::string(35, ' ') + "Submit Ad",
      "Advertisements here:",
      "Enter your ad (3 lines) now.",
      "Is this what you want to add(Y/n)?",
      std::string(35, ' ') + "Remove Ads",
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
      "",  // the two comment lines load empty from the default file
      "",
  };
  for (int n = 1; n <= LanguageTable::lineCount; ++n) language.line(n) = texts[n - 1];
}

inline void FillCategories(CategoryTable& categories, int count) {
  categories.categoryCount = count;
  for (int c = 1; c <= count; ++c) {
    categories.category(c).categoryName = "Category " + std::to_string(c);
    categories.category(c).expiryDays = 30.0f;
  }
}

// An ad as the store holds it.
inline Ad MakeAd(const std::string& author, const std::string& line1, const std::string& line2 = "",
                 const std::string& line3 = "", const std::string& date = "12-01-2026") {
  Ad ad;
  ad.field(1) = author;
  ad.field(2) = line1;
  ad.field(3) = line2;
  ad.field(4) = line3;
  ad.field(5) = date;
  return ad;
}

struct ScreenDoor {
  static constexpr char callerName[] = "Ann Caller";
  static constexpr char sysopName[] = "Sam Sysop";

  explicit ScreenDoor(bool localMode = false) : door(directory.path(), localMode) {
    FillDefaultLanguage(door.context.language);
    FillCategories(door.context.categories, 4);
    DropInfo& drop = door.context.drop;
    drop.userName = callerName;
    drop.sysopName = sysopName;
    drop.portName = localMode ? "COM0" : "COM1";
    drop.baudText = "19200 BAUD";
    door.clock.today = "12-22-2026";
  }

  DoorContext& context() { return door.context; }
  const ConsoleScreen& console() const { return door.console; }
  const std::vector<std::string>& writes() const { return door.port->writes; }

  void AddAd(int category, const Ad& ad) {
    AdCategory& ads = door.context.ads.category(category);
    ads.slot(++ads.adCount) = ad;
  }

  // Keys one after another, a second apart, so that a caller's byte and a
  // console key keep their order. Two-byte keys come from the console; in
  // local mode every key does.
  void Keys(std::initializer_list<std::string> keys) {
    for (const auto& key : keys) Key(key);
  }
  void Key(const std::string& key) {
    nextArrival_ += 1.0;
    if (door.port == nullptr || key.size() != 1) {
      door.keyboard.Type(key, nextArrival_);
    } else {
      door.port->Receive(key, nextArrival_);
    }
  }
  // Each byte of `text` as a key of its own.
  void Type(const std::string& text) {
    for (const char byte : text) Key(std::string(1, byte));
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
  double nextArrival_ = 1000.0;
};

inline std::string ExtendedKey(char scanCode) { return std::string{'\0', scanCode}; }

inline long CountWrites(const std::vector<std::string>& writes, const std::string& text) {
  return std::count(writes.begin(), writes.end(), text);
}

// The header line of a category's record in the ad store file (categories
// 1 to 8).
inline std::string RecordHeader(int category, int adCount) {
  return " " + std::to_string(category) + " " + std::string(11, ' ') + " " +
         std::to_string(adCount) + " \r\n";
}

}  // namespace zelphoria::testing
