#include "kit/data_file_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ad_store.h"
#include "base/category_table.h"
#include "base/door_error.h"
#include "base/text_fields.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/damaged_file.h"
#include "data/file_fault.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "door/door_settings.h"
#include "kit/kit_store.h"

namespace zelphoria {
namespace {

// One file as the check found it.
struct FileVerdict {
  // A sound file can still have a door text: a store that holds more than its categories' records
  // is sound, but the next save drops the rest.
  bool sound = false;
  std::string what;  // after the file's name: "sound", or what is wrong
  std::string door;  // what a door does with it; "" when nothing
};

// The file's bytes as a door reads them, or the verdict when there are none.
struct FileRead {
  std::optional<std::string> bytes;
  std::optional<FileVerdict> verdict;
  bool unusable = false;  // the file cannot be used at all: every door stops
};

// What a door does with a missing file: it writes the defaults in the
// directory where the name (or the link it is) leads, and stops with an
// error report when that directory is not there.
std::string WhenMissing(const NodeDirectory& files, std::string_view name,
                        const std::string& defaults) {
  const std::filesystem::path directory = files.RealPath(name).parent_path();
  const FileStatus status = files.fileSystem().Status(directory);
  const int error = !status.found() ? status.error : S_ISDIR(status.mode) ? 0 : ENOTDIR;
  if (error == 0) return "a door writes " + defaults;
  return "a door stops with an error report: it cannot write " + defaults + " into " +
         directory.string() + " (" + std::strerror(error) + ")";
}

FileRead ReadForCheck(const NodeDirectory& files, std::string_view name,
                      const std::string& defaults) {
  try {
    FileContents contents = files.ReadStampedFile(name);
    if (contents.bytes) return {std::move(contents.bytes), std::nullopt};
    if (!contents.stamp.exists) {
      return {std::nullopt, FileVerdict{false, "is missing", WhenMissing(files, name, defaults)}};
    }
    return {std::nullopt, FileVerdict{false, CannotBeRead(contents.error),
                                      "a door keeps it in a backup and writes " + defaults +
                                          " where it can, else stops with an error report"}};
  } catch (const DoorError& error) {
    return {std::nullopt,
            FileVerdict{false, "cannot be used", std::string("a door stops: ") + error.what()},
            true};
  }
}

TextReader ReaderOf(std::string_view bytes) { return TextReader(bytes, LineEnds::asSaved); }

// The loaders give a fault's position in the bytes; the report turns it into a line that the sysop
// can find in an editor.
std::string AtLine(std::string_view bytes, std::size_t position) {
  return "line " + std::to_string(ReaderOf(bytes).LineOf(position));
}

// Builds, for example, "is sound, 4 categories (LF line ends, read as such)". The line-end note
// does not make the file unsound.
std::string Sound(std::string_view bytes, const std::string& more = "") {
  std::string what = "is sound";
  if (!more.empty()) what += ", " + more;
  if (ReaderOf(bytes).lineFeedEndsLines()) what += " (LF line ends, read as such)";
  return what;
}

// `subject` begins the reason: the loaders say "holds ..." of the file, and
// of the store what is wrong inside it.
FileVerdict Damaged(std::string_view bytes, const FileFault& fault, std::string_view name,
                    const std::string& door, const std::string& subject = "it ") {
  const std::string backup = std::string(name) + ".bad";
  return {false, "is damaged at " + AtLine(bytes, fault.position) + ": " + subject + fault.reason,
          "a door keeps its bytes in a backup (" + backup + ", or the next free " + backup +
              "N) and " + door};
}

FileVerdict CheckLanguageFile(const NodeDirectory& files) {
  const std::string defaults = "the English default texts";
  const FileRead read = ReadForCheck(files, languageFileName, defaults);
  if (read.verdict) return *read.verdict;
  if (const auto fault = ExamineLanguageFile(*read.bytes)) {
    return Damaged(*read.bytes, *fault, languageFileName, "writes " + defaults);
  }
  return {true, Sound(*read.bytes), ""};
}

std::string CategoriesCounted(const CategoryTable& table) {
  return std::to_string(table.categoryCount) +
         (table.categoryCount == 1 ? " category" : " categories");
}

// `categories` gets the table a door goes on with: the file's, or the
// defaults it writes in its place.
FileVerdict CheckCategoryFile(const NodeDirectory& files, CategoryTable& categories) {
  // Filled before the file is looked at, so the early returns below leave the caller with the
  // default table.
  ExamineCategoryFile(DefaultCategoryFileBytes(), categories);
  const std::string defaults = "the four default categories";
  // The note about the store is made only when there is a store to keep; otherwise it is empty and
  // adds nothing to the texts below.
  const std::string storeToo = files.Stamp(adStoreFileName).exists
                                   ? "; it keeps " + std::string(adStoreFileName) +
                                         " in a backup too, for the ads of other categories"
                                   : "";
  FileRead read = ReadForCheck(files, categoryFileName, defaults);
  // Only a file that is there is kept, and the store with it.
  if (read.verdict) {
    // This test depends on the words ReadForCheck puts in `what`. If they change there without
    // changing here, the note about the store is lost for an unreadable category file.
    if (read.verdict->what.starts_with("cannot be read")) read.verdict->door += storeToo;
    return *read.verdict;
  }
  // Parsed into a table of its own and copied out only when no fault was found, so a damaged file
  // cannot leave half its categories among the defaults.
  CategoryTable table;
  if (const auto fault = ExamineCategoryFile(*read.bytes, table)) {
    return Damaged(*read.bytes, *fault, categoryFileName, "writes " + defaults + storeToo);
  }
  categories = table;
  return {true, Sound(*read.bytes, CategoriesCounted(table)), ""};
}

std::string AdsCounted(const CategoryTable& categories, const AdStore& store) {
  const int count = CountAds(categories, store);
  return std::to_string(count) + (count == 1 ? " ad" : " ads");
}

// What doors make of a store that ends before the last category's record.
std::string MissingRecordsNote(int records, const CategoryTable& categories) {
  return "it holds the records of " + std::to_string(records) + " of " +
         CategoriesCounted(categories) +
         ": a door reads the others as empty, and a running door that holds ads in them puts "
         "those back at its next change (zelphoria --with-lock saves the store whole when its "
         "command leaves it so)";
}

FileVerdict CheckAdStore(const NodeDirectory& files, const CategoryTable& categories) {
  const std::string defaults = "a store without ads";
  // A running door holds the ads it read, and saves them in place of a
  // store it cannot read.
  const std::string running =
      "\n  a door that runs already saves the ads it last read in its place, with its next "
      "change";
  FileRead read = ReadForCheck(files, adStoreFileName, defaults);
  if (read.verdict) {
    if (!read.unusable) read.verdict->door += running;
    return *read.verdict;
  }
  const std::string& bytes = *read.bytes;
  AdStore store;
  const AdStoreFindings found = ExamineAdStore(bytes, categories, store);
  if (found.damage) {
    return Damaged(bytes, *found.damage, adStoreFileName, "writes " + defaults + running, "");
  }
  if (found.cutLineAt) {
    return {false,
            "holds a line longer than a door ever writes at " + AtLine(bytes, *found.cutLineAt),
            "a door keeps its bytes in a backup, and " + CutLinesNote()};
  }
  FileVerdict verdict{true, Sound(bytes, AdsCounted(categories, store)), ""};
  std::vector<std::string> notes;
  if (found.records < categories.categoryCount) {
    notes.push_back(MissingRecordsNote(found.records, categories));
  }
  if (found.tailAt) {
    notes.push_back("from " + AtLine(bytes, *found.tailAt) + " it holds more than " +
                    RecordsCounted(found.records) +
                    ": a door's next save keeps it in a backup and drops that");
  }
  for (const std::string& note : notes) {
    verdict.door += (verdict.door.empty() ? "" : "\n  ") + note;
  }
  return verdict;
}

// The settings file, read as a door reads it before anything else; nullopt
// when there is none, which is no fault.
std::optional<FileVerdict> CheckSettingsFile(const NodeDirectory& files) {
  const SettingsFile file = ReadSettingsFile(files.path(), files.fileSystem());
  if (!file.found) return std::nullopt;
  if (!file.fault) {
    const int count = SettingsGiven(file.settings);
    return FileVerdict{true,
                       count == 0   ? "is sound, no settings"
                       : count == 1 ? "is sound, 1 setting"
                                    : "is sound, " + std::to_string(count) + " settings",
                       ""};
  }
  const SettingsFault& fault = *file.fault;
  return FileVerdict{false,
                     fault.line == 0
                         ? fault.what
                         : "is wrong at line " + std::to_string(fault.line) + ": " + fault.what,
                     "a door does not start with it (status " +
                         std::to_string(settingsFaultStatus) + "), nor do --remove and --purge"};
}

void Report(std::string& report, const std::string& shownPath, const FileVerdict& verdict) {
  report += shownPath + " " + verdict.what + "\n";
  if (!verdict.door.empty()) report += "  " + verdict.door + "\n";
}

}  // namespace

DataFilesCheck CheckAdStoreFile(const NodeDirectory& files, const CategoryTable& categories) {
  const FileVerdict verdict = CheckAdStore(files, categories);
  DataFilesCheck check{verdict.sound, ""};
  Report(check.report, files.ShownPath(adStoreFileName), verdict);
  return check;
}

DataFilesCheck CheckDataFiles(const NodeDirectory& files) {
  DataFilesCheck check;
  CategoryTable categories;
  const FileVerdict language = CheckLanguageFile(files);
  const FileVerdict category = CheckCategoryFile(files, categories);
  FileVerdict store = CheckAdStore(files, categories);
  if (!category.sound && store.what != "is missing") {
    store.what += " (read against the four default categories that a door would write)";
  }
  Report(check.report, files.ShownPath(languageFileName), language);
  Report(check.report, files.ShownPath(categoryFileName), category);
  Report(check.report, files.ShownPath(adStoreFileName), store);
  check.sound = language.sound && category.sound && store.sound;
  if (const auto settings = CheckSettingsFile(files)) {
    Report(check.report, (files.path() / settingsFileName).string(), *settings);
    check.sound = check.sound && settings->sound;
  }
  return check;
}

}  // namespace zelphoria
