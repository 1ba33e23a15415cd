#include "data/language_file.h"

#include <array>
#include <string>

#include "base/text_fields.h"
#include "data/damaged_file.h"
#include "data/node_directory.h"

namespace zelphoria {
namespace {

// Built on each call: it is used once per fresh file, and a function cannot
// be read before it is initialised, as a namespace-scope table can.
std::array<std::string, 32> DefaultLanguageFile() {
  return {
      std::string(28, ' ') + "Zelphoria Classified Ads",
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
      ";These two lines are comment lines.",
      ";Take out the ; to make them appear on the Zelphoria main menu.",
      " (This is the first line allowed for comments ecxept for letters)",
      " DO NOT CHANGE LINE NUMBER ONE EXCEPT FOR TRANSLATION PURPOSES!",
      " You may delete this file of strings anytime to return to using English!",
      " The letter for... lines contain the letter displayed and",
      " pressed for an option, and can be changed.",
      " Have fun!  -Dalvenor",
  };
}

// Lines 25 and 26 are the operator's free lines; a leading ";" hides one.
void HideCommentedFreeLine(std::string& line) {
  if (!line.empty() && line.front() == ';') line.clear();
}

// Fills `table` from the file's first 26 lines; false when it holds fewer.
bool ReadLanguageLines(std::string_view bytes, LanguageTable& table) {
  TextReader reader(bytes, LineEnds::asSaved);
  for (int n = 1; n <= LanguageTable::lineCount; ++n) {
    auto line = reader.ReadLine();
    if (!line) return false;
    table.line(n) = std::move(*line);
  }
  HideCommentedFreeLine(table.line(Text::firstFreeLine));
  HideCommentedFreeLine(table.line(Text::secondFreeLine));
  return true;
}

std::string LanguageFileShortBy() {
  return "ends before its line " + std::to_string(LanguageTable::lineCount);
}

}  // namespace

std::optional<FileFault> ExamineLanguageFile(std::string_view bytes) {
  LanguageTable table;
  if (ReadLanguageLines(bytes, table)) return std::nullopt;
  return FileFault{LanguageFileShortBy(), bytes.size()};
}

LoadResult LoadLanguageTable(const NodeDirectory& files, LanguageTable& table) {
  table = LanguageTable{};
  const FileContents contents = files.ReadStampedFile(languageFileName);
  if (contents.bytes && ReadLanguageLines(*contents.bytes, table)) return LoadResult::loaded;
  table = LanguageTable{};
  // A file that is there but unreadable or short is the operator's work:
  // it is kept before the defaults take its place.
  if (contents.stamp.exists) {
    const std::string damage =
        contents.bytes ? LanguageFileShortBy() : CannotBeRead(contents.error);
    KeepDamagedFile(files, languageFileName, damage, "the English default texts take its place");
  }
  WriteDefaultLanguageFile(files);
  return LoadResult::defaultsWritten;
}

void WriteDefaultLanguageFile(const NodeDirectory& files) {
  TextWriter writer;
  for (const std::string& line : DefaultLanguageFile()) writer.WriteLine(line);
  files.WriteFile(languageFileName, writer.bytes());
}

}  // namespace zelphoria
