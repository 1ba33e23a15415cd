#pragma once
// A door over a fresh directory with the default language texts, four
// categories and a caller, for driving Submit Ad and Remove Ad.

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "fake_host.h"
#include "menu_board_door.h"
#include "temp_dir.h"

namespace zelphoria::testing {

struct ScreenDoor {
  static constexpr char callerName[] = "Ann Caller";
  static constexpr char sysopName[] = "Sam Sysop";

  explicit ScreenDoor(bool localMode = false) : door(directory.path(), localMode) {
    door.context.language = MenuBoardLanguage();
    door.context.categories = MenuBoardCategories();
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
    zelphoria::testing::AddAd(door.context.ads, category, ad);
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

}  // namespace zelphoria::testing
