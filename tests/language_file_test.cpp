/*
 * Runs LoadLanguageTable and WriteDefaultLanguageFile against real files in a temporary directory.
 * Each test prepares zelplng.dat, or leaves it out, and then checks the LoadResult, the table's
 * lines or the files left on disk. A file with at least 26 lines loads. A missing or short one is
 * replaced by the defaults, and the table is filled only by a second load. When the file cannot be
 * read or the defaults cannot be written, the load ends in a DoorError.
 */
#include "data/language_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/node_directory.h"
#include "door_error.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// The expected default file, compared byte for byte, so a change of spelling, blanks or line ends
// in the written defaults fails the tests. Its order matters: the table is read by line number,
// with the key letters at 17 to 19, 22 and 23 and the free lines at 25 and 26.
const std::string defaultLanguageBytes =
    "                            Zelphoria Classified Ads\r\n"
    "Submit Ad\r\n"
    "Remove Ad\r\n"
    "Quit\r\n"
    "                             Submit Ad - Categories\r\n"
    "                                   Submit Ad\r\n"
    "Advertisements here:\r\n"
    "Enter your ad (3 lines) now.\r\n"
    "Is this what you want to add(Y/n)?\r\n"
    "                                   Remove Ads\r\n"
    "Ad # to remove:\r\n"
    "Are you sure you would like to remove this ad? (y/n)\r\n"
    "Press any key to continue...\r\n"
    "Ad removed!\r\n"
    "That ad does not exist.\r\n"
    "You did not write that ad.\r\n"
    "S  (letter for Submit)\r\n"
    "R  (letter for Remove)\r\n"
    "Q  (letter for Quit)\r\n"
    "Bye...\r\n"
    "Cotinue (Y/n)\r\n"
    "Y  (letter for Yes)\r\n"
    "N  (letter for No)\r\n"
    "Sorry, no space left.  Try another category or contact Sysop.\r\n"
    ";These two lines are comment lines.\r\n"
    ";Take out the ; to make them appear on the Zelphoria main menu.\r\n"
    " (This is the first line allowed for comments ecxept for letters)\r\n"
    " DO NOT CHANGE LINE NUMBER ONE EXCEPT FOR TRANSLATION PURPOSES!\r\n"
    " You may delete this file of strings anytime to return to using English!\r\n"
    " The letter for... lines contain the letter displayed and\r\n"
    " pressed for an option, and can be changed.\r\n"
    " Have fun!  -Dalvenor\r\n";

// A file whose line n is "text n", with `lineEnd` after each line.
std::string NumberedLines(int count, const std::string& lineEnd = "\r\n") {
  std::string bytes;
  // Counting from 1 makes the number in each text equal to the index passed to table.line(), so a
  // shift by one line shows up at once.
  for (int n = 1; n <= count; ++n) bytes += "text " + std::to_string(n) + lineEnd;
  return bytes;
}

TEST(LanguageFile, MissingFileGetsTheDefaultsWhichThenLoad) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  LanguageTable table;
  // The first load only writes the file and reports that; the texts are checked after the second
  // load below, which reads them back.
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat"), defaultLanguageBytes);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelplng.dat"});

  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::loaded);
  // The 28 leading blanks centre the title and must survive loading, so lines are not trimmed.
  EXPECT_EQ(table.line(1), std::string(28, ' ') + "Zelphoria Classified Ads");
  EXPECT_EQ(table.line(17), "S  (letter for Submit)");
  EXPECT_EQ(table.line(24), "Sorry, no space left.  Try another category or contact Sysop.");
  EXPECT_EQ(table.line(25), "");  // the default free lines are hidden
  EXPECT_EQ(table.line(26), "");
}

TEST(LanguageFile, DefaultFileIs32Lines) {
  TempDir dir;
  WriteDefaultLanguageFile(NodeDirectory(dir.path()));
  const std::string bytes = dir.Read("zelplng.dat");
  EXPECT_EQ(bytes, defaultLanguageBytes);
  std::size_t lineEnds = 0;
  // Stepping two bytes past each match counts every CR LF pair once. The 32 are 24 texts, 2 free
  // lines and 6 lines of remarks.
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos;
       at = bytes.find("\r\n", at + 2))
    ++lineEnds;
  EXPECT_EQ(lineEnds, 32u);
}

TEST(LanguageFile, ReadsTheFirst26LinesAndIgnoresTheRest) {
  TempDir dir;
  dir.Write("zelplng.dat", "   Title kept with its blanks  \r\n" + NumberedLines(40).substr(8));
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(1), "   Title kept with its blanks  ");
  EXPECT_EQ(table.line(2), "text 2");
  EXPECT_EQ(table.line(26), "text 26");
}

TEST(LanguageFile, CrAloneEndsALine) {
  TempDir dir;
  // Without any LF in the file, a reader that waited for one would see a single line and treat the
  // file as short.
  dir.Write("zelplng.dat", NumberedLines(26, "\r"));
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(1), "text 1");
  EXPECT_EQ(table.line(26), "text 26");
}

TEST(LanguageFile, OnlyALeadingSemicolonHidesAFreeLine) {
  struct Case {
    const char* line25;
    const char* line26;
    const char* loaded25;
    const char* loaded26;
  };
  // A blank before the semicolon is enough to show the line, semicolon included, and one further
  // inside is plain text. An empty line and a hidden one both load as an empty string.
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
    EXPECT_EQ(table.line(25), c.loaded25) << c.line25;
    EXPECT_EQ(table.line(26), c.loaded26) << c.line26;
  }
}

TEST(LanguageFile, KeyLetterLineIsLoadedWhole) {
  TempDir dir;
  std::string bytes = NumberedLines(26);
  bytes.replace(bytes.find("text 17"), 7, "B  (letter for Submit)");
  dir.Write("zelplng.dat", bytes);
  LanguageTable table;
  ASSERT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(17), "B  (letter for Submit)");
}

TEST(LanguageFile, IsFoundWithoutRegardToCaseAndNeverRewritten) {
  TempDir dir;
  const std::string bytes = NumberedLines(26);
  // The stored name is all upper case while the loader's own name is lower case. The single entry
  // in Names() below shows that no second, lower-case file was made beside it.
  dir.Write("ZELPLNG.DAT", bytes);
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::loaded);
  EXPECT_EQ(table.line(3), "text 3");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"ZELPLNG.DAT"});
  EXPECT_EQ(dir.Read("ZELPLNG.DAT"), bytes);
}

TEST(LanguageFile, ShortFileIsKeptAsABackupBeforeTheDefaults) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  // The 0x1a byte ends the text, so only 25 lines count, one fewer than the 26 needed, although
  // the bytes of a 26th follow. The backup must still hold everything, including what comes after
  // that byte.
  const std::string shortFile = NumberedLines(25) + "\x1a" + "text 26\r\n";  // 26 after the end
  dir.Write("zelplng.dat", shortFile);
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat.bad"), shortFile);
  EXPECT_EQ(dir.Read("zelplng.dat"), defaultLanguageBytes);
  EXPECT_EQ(table.line(1), "");  // nothing of the short file is used

  // A second damaged file never overwrites the first backup.
  dir.Write("zelplng.dat", "only one line\r\n");
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::defaultsWritten);
  EXPECT_EQ(dir.Read("zelplng.dat.bad"), shortFile);
  // The first backup took ".bad", so the next free name is ".bad2".
  EXPECT_EQ(dir.Read("zelplng.dat.bad2"), "only one line\r\n");
  EXPECT_EQ(LoadLanguageTable(files, table), LoadResult::loaded);
}

TEST(LanguageFile, EmptyFileIsDamagedToo) {
  TempDir dir;
  // Zero bytes give zero lines, which is handled as a short file and not as a missing one: a
  // backup is made, even though it is empty.
  dir.Write("Zelplng.Dat", "");
  LanguageTable table;
  EXPECT_EQ(LoadLanguageTable(NodeDirectory(dir.path()), table), LoadResult::defaultsWritten);
  // Both names keep the stored spelling. The extra parentheses stop the macro from splitting its
  // arguments at the comma inside the braces.
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zelplng.Dat", "Zelplng.Dat.bad"}));
  EXPECT_EQ(dir.Read("Zelplng.Dat"), defaultLanguageBytes);
  EXPECT_EQ(dir.Read("Zelplng.Dat.bad"), "");
}

TEST(LanguageFile, SomethingUnreadableInItsPlaceIsLeftAloneAndStopsTheDoor) {
  TempDir dir;
  // A directory under the file's name is found but cannot be read as a file. It must not be taken
  // for a damaged file, which would be backed up and replaced.
  std::filesystem::create_directory(dir.path() / "zelplng.dat");
  dir.Write("zelplng.dat/inside", "kept");
  LanguageTable table;
  EXPECT_THROW(LoadLanguageTable(NodeDirectory(dir.path()), table), DoorError);
  EXPECT_EQ(dir.Read("zelplng.dat/inside"), "kept");
}

TEST(LanguageFile, DefaultsThatCannotBeWrittenStopTheDoor) {
  TempDir dir;
  LanguageTable table;
  // The directory "gone" is never created, so there is nowhere to put the defaults, and the load
  // must throw instead of returning defaultsWritten.
  EXPECT_THROW(LoadLanguageTable(NodeDirectory(dir.path() / "gone"), table), DoorError);
}

}  // namespace
}  // namespace zelphoria::testing
