// The sysop's check of the three data files and the settings file: what a
// door would find, with nothing written, kept or replaced.

#include "kit/data_file_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ad_store_fixture.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "default_file_bytes.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// With each CR LF as LF alone, as a Linux editor saves it.
std::string WithLineFeeds(std::string bytes) {
  // Erasing the CR leaves `at` on the LF, so the next search starts there: "a\r\nb" becomes "a\nb"
  // with `at` at 1. A CR without an LF after it stays.
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", at)) {
    bytes.erase(at, 1);
  }
  return bytes;
}

// The first `lines` lines of the default language file.
std::string LanguageLines(int lines) {
  std::string bytes;
  std::size_t at = 0;
  for (int n = 0; n < lines; ++n) {
    // The 2 takes in the CR LF, so each piece is a whole line and the next search starts after it.
    // `lines` must not exceed the lines of the default file: a failed find gives npos, which plus
    // 2 wraps to 1.
    const std::size_t end = defaultLanguageBytes.find("\r\n", at) + 2;
    bytes += defaultLanguageBytes.substr(at, end - at);
    at = end;
  }
  return bytes;
}

const std::string oneAd = AdStoreFile({{{"Joey", "a", "b", "c", "12-01-2026"}}, {}, {}, {}});

// One state of the directory with the verdict and the words it must bring. A file that `files`
// does not name keeps its sound default, so a case lists only what differs. The bytes "directory"
// are a mark, not content: they put a directory where the file would be.
struct CheckCase {
  const char* name;
  std::map<std::string, std::string> files;  // over the defaults; "" removes one
  bool sound;
  // Each part is searched for by itself, so neither the order of the parts nor further text in the
  // report matters.
  std::vector<std::string> said;  // lines, or parts of lines, of the report
};

class DataFilesCheckTest : public ::testing::TestWithParam<CheckCase> {};

// The report says what a door would write or back up, and the comparisons after the call show that
// the check itself did none of it: the names and the bytes are still those laid out here.
TEST_P(DataFilesCheckTest, TellsWhatADoorWouldFindAndChangesNothing) {
  const CheckCase& check = GetParam();
  TempDir node;
  std::map<std::string, std::string> files = {{languageFileName, defaultLanguageBytes},
                                              {categoryFileName, defaultCategoryBytes},
                                              {adStoreFileName, oneAd}};
  // Runs after the defaults are in place, so that a case's bytes win.
  for (const auto& [name, bytes] : check.files) files[name] = bytes;
  for (const auto& [name, bytes] : files) {
    if (bytes == "directory") {
      std::filesystem::create_directory(node.path() / name);
    } else if (!bytes.empty()) {
      node.Write(name, bytes);
    }
  }
  // Taken once the files are laid out and before the check, so a backup, a lock file or a default
  // written by the check would show as an extra name.
  const std::vector<std::string> names = node.Names();

  const DataFilesCheck result = CheckDataFiles(NodeDirectory(node.path()));
  EXPECT_EQ(result.sound, check.sound) << result.report;
  for (const std::string& part : check.said) {
    EXPECT_NE(result.report.find(part), std::string::npos) << "not said: " << part << "\n"
                                                           << result.report;
  }
  EXPECT_EQ(node.Names(), names);
  // A removed file and a directory have no bytes to compare; the names compared above cover them,
  // since a default written for a missing file would add a name.
  for (const auto& [name, bytes] : files) {
    if (!bytes.empty() && bytes != "directory") {
      EXPECT_EQ(node.Read(name), bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DataFilesCheckTest,
    ::testing::Values(
        CheckCase{"TheDefaults",
                  {},
                  true,
                  {"/zelplng.dat is sound\n", "/zelpc.dat is sound, 4 categories\n",
                   "/zelpa.dat is sound, 1 ad\n"}},
        CheckCase{"LineFeedsAlone",
                  {{languageFileName, WithLineFeeds(defaultLanguageBytes)},
                   {categoryFileName, WithLineFeeds(defaultCategoryBytes)},
                   {adStoreFileName, WithLineFeeds(oneAd)}},
                  true,
                  {"zelplng.dat is sound (LF line ends, read as such)\n",
                   "zelpc.dat is sound, 4 categories (LF line ends, read as such)\n",
                   "zelpa.dat is sound, 1 ad (LF line ends, read as such)\n"}},
        CheckCase{"AShortLanguageFile",
                  {{languageFileName, LanguageLines(20)}},
                  false,
                  {"zelplng.dat is damaged at line 20: it ends before its line 26\n",
                   "  a door keeps its bytes in a backup (zelplng.dat.bad, or the next free "
                   "zelplng.dat.badN) and writes the English default texts\n"}},
        CheckCase{"AShortLanguageFileWithLineFeeds",
                  {{languageFileName, WithLineFeeds(LanguageLines(7))}},
                  false,
                  {"zelplng.dat is damaged at line 7: it ends before its line 26\n"}},
        CheckCase{"NoCategoryCount",
                  {{categoryFileName, "  "}},
                  false,
                  {"zelpc.dat is damaged at line 1: it holds no category count\n",
                   "and writes the four default categories; it keeps zelpa.dat in a backup too, "
                   "for the ads of other categories\n",
                   "zelpa.dat is sound, 1 ad (read against the four default categories that a "
                   "door would write)\n"}},
        CheckCase{"FewerCategoriesThanCounted",
                  {{categoryFileName, " 3 \r\nCars\r\n 120 \r\nBoats\r\n 30 \r\n"}},
                  false,
                  {"zelpc.dat is damaged at line 5: it holds fewer categories than its count of "
                   "3\n"}},
        CheckCase{"RecordsPastTheCategories",
                  {{adStoreFileName, oneAd + RecordHeader(6, 0) + ";\r\n"}},
                  true,
                  {"zelpa.dat is sound, 1 ad\n",
                   "from line 14 it holds more than the records of "
                   "4 categories"}},
        // What a sysop who edits the store may leave; a running door's copy
        // decides what it does.
        CheckCase{"FewerRecordsThanCategories",
                  {{adStoreFileName, AdStoreFile({{{"Joey", "a", "b", "c", "12-01-2026"}}, {}})}},
                  true,
                  {"zelpa.dat is sound, 1 ad\n  it holds the records of 2 of 4 categories: a door "
                   "reads the others as empty, and a running door that holds ads in them puts "
                   "those back at its next change (zelphoria --with-lock saves the store whole "
                   "when its command leaves it so)\n"}},
        CheckCase{"NoRecordAndTextPastAnEndOfFileByte",
                  {{adStoreFileName,
                    "\x1a"
                    "old ads"}},
                  true,
                  {"zelpa.dat is sound, 0 ads\n  it holds the records of 0 of 4 categories: ",
                   "\n  from line 1 it holds more than the records of 0 categories: a door's next "
                   "save keeps it in a backup and drops that\n"}},
        CheckCase{"ASecondRecordNumberedWrongly",
                  {{adStoreFileName, RecordHeader(1, 0) + ";\r\n" + RecordHeader(3, 0) + ";\r\n"}},
                  false,
                  {"zelpa.dat is damaged at line 3: the record of category 2 is not numbered 2\n",
                   "and writes a store without ads\n  a door that runs already saves the ads it "
                   "last read in its place, with its next change\n"}},
        CheckCase{"NoAdCount",
                  {{adStoreFileName, " 1 \r\n"}},
                  false,
                  {"zelpa.dat is damaged at line 1: the record of category 1 has no ad count from "
                   "0 to 50\n"}},
        CheckCase{"TooManyAds",
                  {{adStoreFileName, RecordHeader(1, 51) + ";\r\n"}},
                  false,
                  {"zelpa.dat is damaged at line 1: the record of category 1 has no ad count"}},
        CheckCase{"EndsInsideARecord",
                  {{adStoreFileName, RecordHeader(1, 2) + "Joey\r\na\r\nb\r\nc\r\n12-01-2026\r\n"
                                                          "Mary\r\n"}},
                  false,
                  {"zelpa.dat is damaged at line 7: the file ends inside the record of category "
                   "1\n"}},
        CheckCase{"MoreAdsThanCounted",
                  {{adStoreFileName, RecordHeader(1, 1) + "Joey\r\na\r\nb\r\nc\r\n12-01-2026\r\n"
                                                          "Mary\r\n;\r\n"}},
                  false,
                  {"zelpa.dat is damaged at line 7: the record of category 1 does not end where "
                   "its count of 1 ads says\n"}},
        CheckCase{"ALineTooLong",
                  {{adStoreFileName, RecordHeader(1, 1) + "Joey\r\na\r\n" + std::string(300, 'b') +
                                         "\r\nc\r\n12-01-2026\r\n;\r\n"}},
                  false,
                  {"zelpa.dat holds a line longer than a door ever writes at line 4\n",
                   "  a door keeps its bytes in a backup, and they are read cut to 256 bytes"}},
        CheckCase{"MissingFiles",
                  {{languageFileName, ""}, {adStoreFileName, ""}},
                  false,
                  {"zelplng.dat is missing\n  a door writes the English default texts\n",
                   "zelpa.dat is missing\n  a door writes a store without ads\n  a door that "
                   "runs already saves the ads it last read in its place, with its next change\n"}},
        // A missing file is no one's work: nothing is kept, the store neither.
        CheckCase{"NoCategoryFile",
                  {{categoryFileName, ""}},
                  false,
                  {"zelpc.dat is missing\n  a door writes the four default categories\n"}},
        CheckCase{"ADirectoryInPlaceOfAFile",
                  {{categoryFileName, "directory"}},
                  false,
                  {"zelpc.dat cannot be used\n  a door stops: "}},
        // The settings file, read as a door reads it before the data files.
        CheckCase{"ASoundSettingsFile",
                  {{"zelphoria.conf", "# WWIV\r\nsysop-level = 255\r\ncaller-terminal = auto\r\n"}},
                  true,
                  {"/zelpa.dat is sound, 1 ad\n/", "/zelphoria.conf is sound, 2 settings\n"}},
        CheckCase{"ASettingsFileOfComments",
                  {{"zelphoria.conf", "# nothing yet\n"}},
                  true,
                  {"/zelphoria.conf is sound, no settings\n"}},
        CheckCase{"ABadSettingsLine",
                  {{"zelphoria.conf", "sysop-level = 255\ntelnet = maybe\n"}},
                  false,
                  {"/zelpa.dat is sound, 1 ad\n",
                   "/zelphoria.conf is wrong at line 2: telnet takes yes or no, not \"maybe\"\n"
                   "  a door does not start with it (status 66), nor do --remove and --purge\n"}},
        CheckCase{"ADirectoryInPlaceOfTheSettingsFile",
                  {{"zelphoria.conf", "directory"}},
                  false,
                  {"/zelphoria.conf cannot be used (read ", "  a door does not start with it"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Files linked into a directory that is not there (or is a file): a door
// cannot write their defaults and stops, so the check must not promise it.
TEST(DataFilesCheck, LinksIntoNoDirectorySayTheDoorStops) {
  for (const bool directoryIsAFile : {false, true}) {
    TempDir node;
    const std::filesystem::path shared = node.path() / "shared";
    if (directoryIsAFile) node.Write("shared", "");
    for (const char* name : {languageFileName, categoryFileName, adStoreFileName}) {
      std::filesystem::create_symlink(shared / name, node.path() / name);
    }
    const std::string reason = directoryIsAFile ? "Not a directory" : "No such file or directory";

    const DataFilesCheck result = CheckDataFiles(NodeDirectory(node.path()));

    EXPECT_FALSE(result.sound);
    for (const char* defaults :
         {"the English default texts", "the four default categories", "a store without ads"}) {
      const std::string said = std::string("a door stops with an error report: it cannot write ") +
                               defaults + " into " + shared.string() + " (" + reason + ")\n";
      EXPECT_NE(result.report.find(said), std::string::npos) << said << result.report;
    }
    EXPECT_EQ(result.report.find("a door writes"), std::string::npos) << result.report;
  }
}

}  // namespace
}  // namespace zelphoria::testing
