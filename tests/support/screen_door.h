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
LanguageTable MenuBoardLanguage();

CategoryTable MenuBoardCategories();

// A FakeDoor over a fresh temporary node directory, with the default tables.
class ScreenDoor {
 public:
  static constexpr char callerName[] = "Ann Caller";
  static constexpr char sysopName[] = "Sam Sysop";

  explicit ScreenDoor(bool localMode = false);

  DoorContext& context() { return door.context; }
  // A copy of the door's tables over another channel and clock, for a test
  // that wires the channel to something other than the fakes.
  DoorContext ContextOn(TerminalChannel& channel, Clock& clock) const;
  const ConsoleScreen& console() const { return door.console; }
  const std::vector<std::string>& writes() const { return door.port->writes; }

  // The next key, arriving after every key pressed before it: from the
  // caller's side, or from the console in local mode and for an extended
  // (two-byte) key.
  void Press(const std::string& key);
  void Keys(std::initializer_list<std::string> keys);
  // Each byte of `text` as a key of its own.
  void Type(const std::string& text);
  // Whether keys are scripted that the door has not taken.
  bool keysPending() const;

  // Puts `count` filled ads into the empty `category` (FilledAd).
  void FillCategory(int category, int count);
  void AddAd(int category, const Ad& ad);

  // The console text of a row without its trailing blanks.
  std::string Row(int row) const;

  std::string StoreFile() const;

  TempDir directory;  // before the door, which keeps its path
  FakeDoor door;

 private:
  double lastArrival_ = 0.0;
};

// How a run of the main menu ended: the caller quit (the menu returned), or
// the scripted keys ran out and the idle limit ended the run.
enum class MenuEnd { quit, idleLimit };

MenuEnd RunMainMenu(DoorContext& context);

long CountWrites(const std::vector<std::string>& writes, const std::string& text);

// The port's writes cut at every clear-screen: one part per screen drawn.
std::vector<std::vector<std::string>> Screens(const std::vector<std::string>& writes);

void ExpectColors(const ConsoleScreen& console, int row, int first, int last, ConsoleColor color);

}  // namespace zelphoria::testing
