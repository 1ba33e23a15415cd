#pragma once

#include <array>
#include <string>

namespace zelphoria {

// The 26 texts of the language file by what they hold; each is numbered as
// its line in the file. Letter lines give a key by their first byte.
enum class Text {
  title = 1,             // the main menu and the category board
  submitOption,          // the main menu's Submit entry
  removeOption,          // the main menu's Remove entry
  quitOption,            // the main menu's Quit entry
  categoryChooserTitle,  // the main menu in submit mode
  submitTitle,           // Submit Ad
  adCountLabel,          // in front of a category's ad count
  enterAdPrompt,         // before the three ad lines
  submitQuestion,        // whether to add the ad
  removeTitle,           // Remove Ad
  adNumberPrompt,        // in front of the ad-number field
  removeQuestion,        // whether to remove the ad
  pressAnyKey,           // the closing line of a screen
  adRemoved,             // after a removal
  noSuchAd,              // the ad number names no ad
  notYourAd,             // the caller did not write the ad
  submitLetter,          // the Submit key, shown before its entry
  removeLetter,          // the Remove key, shown before its entry
  quitLetter,            // the Quit key, shown before its entry
  farewell,              // when the caller quits
  continueQuestion,      // between pages of the board
  yesLetter,             // the Yes key
  noLetter,              // the No key
  categoryFull,          // Submit Ad in a full category
  firstFreeLine,         // the operator's own lines on the main menu
  secondFreeLine,
};

// The 26 display texts and key letters, language line 1 to language line 26.
struct LanguageTable {
  static constexpr int lineCount = 26;
  std::array<std::string, lineCount + 1> lines;  // index 0 unused

  const std::string& line(int n) const { return lines.at(static_cast<std::size_t>(n)); }
  std::string& line(int n) { return lines.at(static_cast<std::size_t>(n)); }
  const std::string& line(Text text) const { return line(static_cast<int>(text)); }
  std::string& line(Text text) { return line(static_cast<int>(text)); }
};

}  // namespace zelphoria
