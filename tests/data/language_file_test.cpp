#include "data/language_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/door_error.h"
#include "data/node_directory.h"
#include "default_file_bytes.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// A file whose line n is "text n", with `lineEnd` after each line.
std::string NumberedLines(int count, const std::string& lineEnd = "\r\n") {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += "text " + std::to_string(n) + lineEnd;
  return bytes;
}

TEST(LanguageFile, MissingFileGetsTheDefaultsWhichThenLoad) {
  TempDir dir;
  std::vector<std::string> notices;
  const NodeDirectory files(dir.path(), [&](const std::string& text) { notices.push_back(text); });
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat"), defaultLanguageBytes);
  // Unlike the first write of the ad store, this one leaves no lock file beside the new file.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelplng.dat"});

  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::loaded);
  // The 28 blanks in front are part of the text and place the title on the screen line, so the
  // loader must not trim them.
  EXPECT_EQ(table.line(Text::title), std::string(28, ' ') + "Zelphoria Classified Ads");
  EXPECT_EQ(table.line(Text::submitLetter), "S  (letter for Submit)");
  EXPECT_EQ(table.line(Text::categoryFull),
            "Sorry, no space left.  Try another category or contact Sysop.");
  EXPECT_EQ(table.line(Text::firstFreeLine), "");  // the default free lines are hidden
  EXPECT_EQ(table.line(Text::secondFreeLine), "");
  EXPECT_TRUE(notices.empty()) << "a first run is no damage";
}

TEST(LanguageFile, ReadsTheFirst26LinesAndIgnoresTheRest) {
  TempDir dir;
  dir.Write("zelplng.dat", "   Title kept with its blanks  \r\n" + NumberedLines(40).substr(8));
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(Text::title), "   Title kept with its blanks  ");
  EXPECT_EQ(table.line(Text::submitOption), "text 2");
  EXPECT_EQ(table.line(Text::secondFreeLine), "text 26");
}

TEST(LanguageFile, CrAloneEndsALine) {
  TempDir dir;
  dir.Write("zelplng.dat", NumberedLines(26, "\r"));
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(Text::title), "text 1");
  EXPECT_EQ(table.line(Text::secondFreeLine), "text 26");
}

// As an editor on Linux saves it; a single CR LF makes every LF text again,
// and then 26 lines are one.
TEST(LanguageFile, LineFeedsEndLinesOnlyWhereNoLineEndsWithCrLf) {
  const std::string lineFeedsAlone = NumberedLines(26, "\n") + ";comment\n";
  TempDir dir;
  dir.Write("zelplng.dat", lineFeedsAlone);
  LanguageTable table;
  ASSERT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(Text::title), "text 1");
  EXPECT_EQ(table.line(Text::secondFreeLine), "text 26");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelplng.dat"});
  EXPECT_EQ(dir.Read("zelplng.dat"), lineFeedsAlone);

  const std::string oneCrLf = NumberedLines(26, "\n") + ";comment\r\n";
  dir.Write("zelplng.dat", oneCrLf);
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat.bad"), oneCrLf);
}

TEST(LanguageFile, OnlyALeadingSemicolonHidesAFreeLine) {
  struct Case {
    const char* line25;
    const char* line26;
    const char* loaded25;
    const char* loaded26;
  };
  // The semicolon must be the very first character: one blank before it is enough to show the
  // line, blank and semicolon included. A hidden line loads as an empty text, so the table does
  // not tell it from a line that was empty in the file.
  const std::vector<Case> cases = {
      {";hidden", "Shown", "", "Shown"},
      {" ;shown", ";hidden", " ;shown", ""},
      {"", ";", "", ""},
      {"a;b", "Free", "a;b", "Free"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("zelplng.dat", NumberedLines(24) + c.line25 + "\r\n" + c.line26 + "\r\n;comment\r\n");
    LanguageTable table;
    ASSERT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
    EXPECT_EQ(table.line(Text::firstFreeLine), c.loaded25) << c.line25;
    EXPECT_EQ(table.line(Text::secondFreeLine), c.loaded26) << c.line26;
  }
}

TEST(LanguageFile, KeyLetterLineIsLoadedWhole) {
  TempDir dir;
  std::string bytes = NumberedLines(26);
  // The length of 7 is that of "text 17", so the line's CR LF stays in place and the lines after
  // it keep their numbers. The table holds the whole line, not just its letter.
  bytes.replace(bytes.find("text 17"), 7, "B  (letter for Submit)");
  dir.Write("zelplng.dat", bytes);
  LanguageTable table;
  ASSERT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(Text::submitLetter), "B  (letter for Submit)");
}

TEST(LanguageFile, IsFoundWithoutRegardToCaseAndNeverRewritten) {
  TempDir dir;
  const std::string bytes = NumberedLines(26);
  dir.Write("ZELPLNG.DAT", bytes);
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(Text::removeOption), "text 3");
  // The loader must use the file it finds and not add a second one under the lower-case name.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ZELPLNG.DAT"});
  EXPECT_EQ(dir.Read("ZELPLNG.DAT"), bytes);
}

TEST(LanguageFile, ShortFileIsKeptAsABackupBeforeTheDefaults) {
  TempDir dir;
  std::vector<std::string> notices;
  const NodeDirectory files(dir.path(), [&](const std::string& text) { notices.push_back(text); });
  // Byte 26 ends the text after 25 lines, so the line behind it does not count and the file is one
  // line short. The backup must still hold every byte, including those after the mark.
  const std::string shortFile = NumberedLines(25) + "\x1a" + "text 26\r\n";  // 26 after the end
  dir.Write("zelplng.dat", shortFile);
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat.bad"), shortFile);
  EXPECT_EQ(notices, std::vector<std::string>{
                         (dir.path() / "zelplng.dat").string() +
                         " ends before its line 26: its bytes are kept in zelplng.dat.bad, and "
                         "the English default texts take its place"});
  EXPECT_EQ(dir.Read("zelplng.dat"), defaultLanguageBytes);
  EXPECT_EQ(table.line(Text::title), "");  // nothing of the short file is used

  // A second damaged file never overwrites the first backup.
  dir.Write("zelplng.dat", "only one line\r\n");
  // With zelplng.dat.bad taken, the next free name is zelplng.dat.bad2, so bytes from each damaged
  // file survive.
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat.bad"), shortFile);
  EXPECT_EQ(dir.Read("zelplng.dat.bad2"), "only one line\r\n");
  // The defaults written after the damage are a complete file, so this load ends without a further
  // backup.
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::loaded);
}

TEST(LanguageFile, EmptyFileIsDamagedToo) {
  TempDir dir;
  // A file that exists but is empty is not treated as missing: it too gets a backup, of no bytes.
  // Both the new file and the backup keep the spelling found in the directory.
  dir.Write("Zelplng.Dat", "");
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zelplng.Dat", "Zelplng.Dat.bad"}));
  EXPECT_EQ(dir.Read("Zelplng.Dat"), defaultLanguageBytes);
  EXPECT_EQ(dir.Read("Zelplng.Dat.bad"), "");
}

TEST(LanguageFile, SomethingUnreadableInItsPlaceIsLeftAloneAndStopsTheDoor) {
  TempDir dir;
  // A directory of that name exists but cannot be read as a file. It must count neither as missing
  // nor as damaged, since both of those lead to writing the defaults in its place.
  std::filesystem::create_directory(dir.path() / "zelplng.dat");
  dir.Write("zelplng.dat/inside", "kept");
  LanguageTable table;
  EXPECT_THROW(LoadLanguageTable(NodeDirectory(dir.path()), table), DoorError);
  EXPECT_EQ(dir.Read("zelplng.dat/inside"), "kept");
}

TEST(LanguageFile, DefaultsThatCannotBeWrittenStopTheDoor) {
  TempDir dir;
  LanguageTable table;
  // In a directory that does not exist the file is missing as well, so the load goes on to write
  // the defaults, and that write fails.
  EXPECT_THROW(LoadLanguageTable(NodeDirectory(dir.path() / "gone"), table), DoorError);
}

}  // namespace
}  // namespace zelphoria::testing
