// A whole run of the door on the fake host: data files and a drop file
// from the input, then the caller's and the operator's keys. Whatever the
// keys do, the store left behind loads again as it was saved, and no backup
// or temporary file is left unless an input file was damaged.

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ad_store_fixture.h"
#include "base/ad_store.h"
#include "base/category_table.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "default_file_bytes.h"
#include "door/start_door.h"
#include "drop_files.h"
#include "fake_host.h"
#include "fuzz/fresh_directory.h"
#include "fuzz/fuzz_targets.h"
#include "terminal/console_screen.h"
#include "terminal/key_decoder.h"

namespace zelphoria::fuzz {
namespace {

using testing::FakeClock;
using testing::FakeMachine;
using testing::FakePort;

// The input: five parts separated by this line, in this order; parts left
// out are the standard file and no keys.
constexpr std::string_view partSeparator = "\n~\n";
// A file part that is "-" leaves the file out; "=" is the standard file,
// "=0" the standard drop file for a local logon and "=S" for the operator
// calling in. Anything else is the file's bytes.
constexpr std::string_view absent = "-";
constexpr std::string_view standard = "=";
// In the keys, this byte makes what follows a key typed at the console: the
// bytes of one key as the operator's terminal sends them, decoded as the
// keyboard decodes them, so that only keys the keyboard can give arrive
// (ESC [ A is the extended key Up, byte 127 is Backspace). This one lets
// the idle limit pass before the next key.
constexpr unsigned char localKey = 0xF0;
constexpr unsigned char longPause = 0xF1;
constexpr double secondsBetweenKeys = 1.0;
constexpr double pauseSeconds = 200.0;

enum Part { languagePart, categoryPart, storePart, dropPart, keysPart, partCount };

const std::array<std::string, 4> fileNames = {languageFileName, categoryFileName, adStoreFileName,
                                              "DORINFO1.DEF"};

std::array<std::optional<std::string_view>, partCount> SplitInput(std::string_view input) {
  std::array<std::optional<std::string_view>, partCount> parts;
  for (int part = 0; part < partCount; ++part) {
    const std::size_t end = part == keysPart ? std::string_view::npos : input.find(partSeparator);
    parts[static_cast<std::size_t>(part)] = input.substr(0, end);
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + partSeparator.size());
  }
  return parts;
}

// The standard files: the door's default language and category files, a
// store of three ads posted on the fake clock's day so that the purge keeps
// them, and the drop file that `which` names.
std::string StandardFile(Part part, std::string_view which, const std::string& today) {
  switch (part) {
    case languagePart:
      return testing::defaultLanguageBytes;
    case categoryPart:
      return testing::defaultCategoryBytes;
    case storePart: {
      const auto ad = [&today](const char* author, const char* line) {
        return testing::PostedAd{author, line, "second line", "", today};
      };
      return testing::AdStoreFile({{ad("Joe Caller", "Bicycle, red"), ad("Ann Other", "Lamp")},
                                   {ad("Joe Caller", "Piano lessons")},
                                   {},
                                   {}});
    }
    default:
      if (which == "=0") return testing::DropFile("COM0");
      if (which == "=S") return testing::DropFile("COM1", "Sam", "Sysop");
      return testing::DropFile("COM1");
  }
}

// The local keys on the keyboard; the caller's bytes go to the port the
// door opens.
void ScriptKeys(std::string_view keys, FakeClock& clock, FakeMachine& machine) {
  std::vector<std::pair<double, std::string>> callerBytes;
  double at = clock.now;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto byte = static_cast<unsigned char>(keys[i]);
    at += secondsBetweenKeys;
    if (byte == longPause) {
      at += pauseSeconds;
    } else if (byte == localKey && i + 1 < keys.size()) {
      // Bytes that give no key (a sequence of no PC key) are used up all the same.
      const DecodedKey decoded = DecodeKey(keys.substr(i + 1), /*final=*/true);
      if (!decoded.key.empty()) machine.keyboard.Type(decoded.key, at);
      i += decoded.consumed;
    } else {
      callerBytes.emplace_back(at, std::string(1, keys[i]));
    }
  }
  machine.onOpen = [callerBytes](FakePort& port) {
    for (const auto& [arrival, byte] : callerBytes) port.Receive(byte, arrival);
  };
  // Long after the idle limit: only a wait without a limit (the drop-file
  // message) ever takes it.
  machine.keyboard.Type("x", at + 1e6);
}

// The files as the input put them in place, and which of them it gave as
// bytes of its own (the others are standard files, which never damage).
struct InputFiles {
  std::array<std::optional<std::string>, 4> written;
  std::array<bool, 4> given{};
};

// The category table the category file left behind gives, read in a
// scratch directory so that nothing here changes the run's files.
CategoryTable CategoriesLeft(const NodeDirectory& files) {
  FreshDirectory scratch(categoryFileName, files.ReadFile(categoryFileName).value_or(""));
  CategoryTable categories;
  LoadCategoryTable(NodeDirectory(scratch.path()), categories);
  return categories;
}

// Whether the door had reason to keep the store it was given: damaged, or
// holding more than its categories, which a save drops.
bool StoreNeededABackup(const std::string& store, const CategoryTable& categories) {
  const auto scratch = std::make_unique<AdStore>();
  return !ParseAdStore(store, categories, *scratch) ||
         HoldsMoreThanItsCategories(store, categories);
}

// What a run may leave besides the four files: a backup holding a file's
// bytes as the input put them there, when the door had reason to keep
// them: the file was damaged and replaced, or the store was kept before a
// save dropped part of it or because the category file was replaced.
std::string CheckLeftFiles(const FreshDirectory& dir, const InputFiles& input) {
  const NodeDirectory files(dir.path());
  const std::vector<std::string> names = dir.Names();
  const bool categoriesReplaced =
      std::find(names.begin(), names.end(), fileNames[categoryPart] + ".bad") != names.end();
  for (const std::string& name : names) {
    bool known = false;
    for (std::size_t f = 0; f < fileNames.size(); ++f) {
      if (name == fileNames[f]) known = true;
      if (name != fileNames[f] + ".bad") continue;
      if (!input.written[f] || files.ReadFile(name) != *input.written[f]) {
        return "a backup without the bytes the file held: " + name;
      }
      const bool reason =
          f == storePart
              ? categoriesReplaced || StoreNeededABackup(*input.written[f], CategoriesLeft(files))
              : input.given[f] && files.ReadFile(fileNames[f]) != *input.written[f];
      if (!reason) return "a backup the door had no reason to keep: " + name;
      known = true;
    }
    if (!known) return "a file left behind: " + name;
  }
  return "";
}

// The store left behind loads again without a backup or a rewrite, and
// when the door wrote it, saving what loads gives the same bytes.
std::string CheckStoreLoadsAgain(const FreshDirectory& dir, std::string_view storeGiven) {
  const NodeDirectory files(dir.path());
  const std::string before = files.ReadFile(adStoreFileName).value_or("<missing>");
  CategoryTable categories;
  if (LoadCategoryTable(files, categories) != LoadResult::loaded) {
    return "the category file left behind does not load";
  }
  const auto store = std::make_unique<AdStore>();
  if (LoadAdStore(files, categories, *store) != LoadResult::loaded) {
    return "the store left behind does not load";
  }
  if (files.ReadFile(adStoreFileName) != before) return "loading the store changed it";
  if (before == storeGiven) return "";
  FreshDirectory scratch;
  const NodeDirectory copy(scratch.path());
  SaveAdStore(copy, categories, *store);
  if (copy.ReadFile(adStoreFileName) != before) return "the store saved loads other ads";
  return "";
}

// In a fresh, writable directory every failure the door reports is a fault,
// except a drop file naming a port the door does not serve, and one far
// larger than any board writes, which the door refuses to read.
bool ForeseenReport(const std::string& report) {
  return report.find("no port is open for the drop file's port") != std::string::npos ||
         report.find("far more than the door ever writes there") != std::string::npos;
}

}  // namespace

std::string FuzzDoorSession(std::string_view input) {
  try {
    FakeClock clock;
    const auto parts = SplitInput(input);
    FreshDirectory dir;
    InputFiles files;
    for (int part = languagePart; part <= dropPart; ++part) {
      const auto& bytes = parts[static_cast<std::size_t>(part)];
      const auto f = static_cast<std::size_t>(part);
      if (bytes && *bytes == absent) continue;
      const bool given = bytes && bytes->substr(0, 1) != standard;
      files.given[f] = given;
      files.written[f] =
          given ? std::string(*bytes)
                : StandardFile(static_cast<Part>(part), bytes.value_or(standard), clock.today);
      dir.Write(fileNames[f], *files.written[f]);
    }

    ConsoleScreen console;
    FakeMachine machine(clock);
    ScriptKeys(parts[keysPart].value_or(""), clock, machine);
    Host host{console, machine, clock, dir.path()};
    const RunEnd end = StartDoor(host);
    if (end.status != 0 && !ForeseenReport(end.message)) {
      return "the run ended with a report: " + end.message;
    }
    if (std::string left = CheckLeftFiles(dir, files); !left.empty()) return left;
    return CheckStoreLoadsAgain(dir, files.written[storePart].value_or(""));
  } catch (const std::exception& error) {
    return std::string("exception: ") + error.what();
  }
}

}  // namespace zelphoria::fuzz
