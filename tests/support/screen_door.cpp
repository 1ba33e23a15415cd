#include "screen_door.h"

namespace zelphoria::testing {

LanguageTable MenuBoardLanguage() {
  TempDir directory;
  const NodeDirectory files(directory.path());
  WriteDefaultLanguageFile(files);
  LanguageTable table;
  LoadLanguageTable(files, table);
  return table;
}

CategoryTable MenuBoardCategories() {
  TempDir directory;
  const NodeDirectory files(directory.path());
  WriteDefaultCategoryFile(files);
  CategoryTable table;
  LoadCategoryTable(files, table);
  return table;
}

MenuEnd RunMainMenu(DoorContext& context) {
  try {
    MainMenu(context);
    return MenuEnd::quit;
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.exitStatus, 0);
    return MenuEnd::idleLimit;
  }
}

long CountWrites(const std::vector<std::string>& writes, const std::string& text) {
  return std::count(writes.begin(), writes.end(), text);
}

std::vector<std::vector<std::string>> Screens(const std::vector<std::string>& writes) {
  std::vector<std::vector<std::string>> screens;
  for (const auto& write : writes) {
    if (screens.empty() || write.rfind("\x1b[2J", 0) == 0) screens.emplace_back();
    screens.back().push_back(write);
  }
  return screens;
}

void ExpectColors(const ConsoleScreen& console, int row, int first, int last, ConsoleColor color) {
  for (int column = first; column <= last; ++column) {
    EXPECT_EQ(console.cell(row, column).foreground, color) << "row " << row << " col " << column;
  }
}

ScreenDoor::ScreenDoor(bool localMode) : door(directory.path(), localMode) {
  door.context.language = MenuBoardLanguage();
  door.context.categories = MenuBoardCategories();
  door.context.drop.userName = callerName;
  door.context.drop.sysopName = sysopName;
}

DoorContext ScreenDoor::ContextOn(TerminalChannel& channel, Clock& clock) const {
  const DoorContext& tables = door.context;
  return DoorContext{tables.language, tables.categories, tables.ads, tables.drop,
                     channel,         door.files,        clock};
}

void ScreenDoor::Press(const std::string& key) {
  lastArrival_ = std::max(lastArrival_, door.clock.now) + 0.01;
  const double arrival = lastArrival_;
  if (door.port != nullptr && key.size() == 1) {
    door.CallerTypes(key, arrival);
  } else {
    door.keyboard.Type(key, arrival);
  }
}

void ScreenDoor::Keys(std::initializer_list<std::string> keys) {
  for (const auto& key : keys) Press(key);
}

void ScreenDoor::Type(const std::string& text) {
  for (const char key : text) Press(std::string(1, key));
}

bool ScreenDoor::keysPending() const {
  return door.keyboard.pending() > 0 || (door.port != nullptr && door.port->nextArrival());
}

void ScreenDoor::FillCategory(int category, int count) {
  zelphoria::testing::FillCategory(door.context.ads, category, count);
}

void ScreenDoor::AddAd(int category, const Ad& ad) {
  zelphoria::testing::AddAd(door.context.ads, category, ad);
}

std::string ScreenDoor::Row(int row) const {
  std::string text = door.console.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ScreenDoor::StoreFile() const {
  return directory.Exists("zelpa.dat") ? directory.Read("zelpa.dat") : std::string();
}

}  // namespace zelphoria::testing
