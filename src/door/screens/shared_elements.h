#pragma once
// The elements that several screens draw alike: the title, the ad-count
// header, and the press-any-key line that closes a screen.

#include <string>
#include <string_view>

#include "base/category_table.h"
#include "base/language_table.h"

namespace zelphoria {

class TerminalChannel;

// Row 1 of every screen: both sides cleared, the title in light blue on the
// console and in `remoteAttributes` for the caller (none of its own on the
// board), then both cursors at row 3, column 1, in plain colours.
void DrawTitle(TerminalChannel& channel, std::string_view remoteAttributes,
               const std::string& title);

// Where the caller's dark grey for the header's rule goes: in a write of
// its own (the board) or at the end of the count line (Submit Ad).
enum class RuleShade { ownWrite, withCountLine };

// Rows 3 and 4 of the board and of Submit Ad: the ad count after its label,
// then `rule` in dark grey.
void DrawAdCountHeader(TerminalChannel& channel, const LanguageTable& language, int adCount,
                       std::string_view rule, RuleShade shade);

// When the closing line's colours are reset: before the key (the board and
// Submit Ad) or after it (Remove Ad).
enum class ColorsReset { beforeKey, afterKey };

// The closing line of a screen: the press-any-key text in cyan, the caller's
// cyan given by `remoteAttributes`, then a wait for any key. Both sides are
// in plain colours afterwards.
void PressAnyKey(TerminalChannel& channel, const LanguageTable& language,
                 std::string_view remoteAttributes, ColorsReset reset);

// A category as the sysop's log names it: category 2 "Cars".
std::string CategoryForLog(const CategoryTable& categories, int category);

}  // namespace zelphoria
