/*
 * Holds the expected contents of two text files as one string each, built from adjacent literals
 * with one literal per file line, so a whole file can be compared at once; every line, the last
 * included, ends in CR LF.
 */
#pragma once
// The default data files a first run writes, byte for byte, as golden
// copies kept apart from the code that writes them.

#include <string>

namespace zelphoria::testing {

// Spelling, leading spaces and semicolons are part of the expected bytes, so tidying any of them
// here changes what a comparison accepts. The order of the lines counts in the same way.
inline const std::string defaultLanguageBytes =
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

// The first line's 4 equals the number of pairs after it, each a name line and then a number line,
// which makes nine lines in all. Number lines have a space on both sides of the digits; name lines
// have no padding.
inline const std::string defaultCategoryBytes =
    " 4 \r\n"
    "Category 1\r\n 120 \r\n"
    "Category 2\r\n 120 \r\n"
    "Category 3\r\n 120 \r\n"
    "Category 4\r\n 120 \r\n";

}  // namespace zelphoria::testing
