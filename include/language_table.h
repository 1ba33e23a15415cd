#pragma once

#include <array>
#include <string>

namespace zelphoria {

// The 26 display texts and key letters, language line 1 to language line 26.
struct LanguageTable {
  static constexpr int lineCount = 26;
  std::array<std::string, lineCount + 1> lines;  // index 0 unused

  const std::string& line(int n) const { return lines.at(static_cast<std::size_t>(n)); }
  std::string& line(int n) { return lines.at(static_cast<std::size_t>(n)); }
};

}  // namespace zelphoria
