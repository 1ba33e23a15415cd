#pragma once
// The ads as the sysop's --list shows them: plain text for a person, or
// JSON for scripts and a board's web page.

#include <string>
#include <string_view>

#include "base/ad_store.h"
#include "base/category_table.h"

namespace zelphoria {

// A stored text as a terminal shows it: each byte as its code-page-437
// glyph in UTF-8, control bytes included, so none acts as a control.
std::string ShownText(std::string_view cp437);

// A stored text as a JSON string with its quotes. Bytes 128 to 255 are their
// code-page-437 characters, control bytes and the rest of ASCII themselves,
// escaped where JSON needs it and where they may not go out raw
// (MayNotGoOutRaw), so the string converted back to code page 437
// (iconv -f UTF-8 -t CP437) gives the stored bytes.
std::string JsonText(std::string_view cp437);

// Every category with its name and count, then each ad: its number as the
// board shows it, author, date, its age and the days the board still shows
// it in whole days (the JSON also the age in full), and its three lines.
std::string ListAdsAsText(const CategoryTable& categories, const AdStore& store,
                          const std::string& today);
std::string ListAdsAsJson(const CategoryTable& categories, const AdStore& store,
                          const std::string& today);

}  // namespace zelphoria
