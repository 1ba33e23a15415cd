#include "terminal/cursor_report.h"

#include <utility>

namespace zelphoria {

namespace {

constexpr char escape = '\x1b';
// No screen has more rows or columns than four digits give.
constexpr std::size_t longestNumber = 4;

bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

void CursorReportScanner::GiveUpReport() {
  keys_ += pending_;
  pending_.clear();
  row_ = column_ = 0;
  digits_ = 0;
  inColumn_ = false;
}

std::optional<CursorReport> CursorReportScanner::Take(unsigned char byte) {
  const char c = static_cast<char>(byte);
  if (pending_.empty()) {
    if (byte == escape) {
      pending_.push_back(c);
    } else {
      keys_.push_back(c);
    }
    return std::nullopt;
  }
  if (pending_.size() == 1) {
    if (c == '[') {
      pending_.push_back(c);
      return std::nullopt;
    }
  } else if (IsDigit(byte) && digits_ < longestNumber) {
    int& number = inColumn_ ? column_ : row_;
    number = number * 10 + (byte - '0');
    ++digits_;
    pending_.push_back(c);
    return std::nullopt;
  } else if (c == ';' && !inColumn_ && digits_ > 0) {
    inColumn_ = true;
    digits_ = 0;
    pending_.push_back(c);
    return std::nullopt;
  } else if (c == 'R' && inColumn_ && digits_ > 0 && row_ > 0 && column_ > 0) {
    const CursorReport report{row_, column_};
    pending_.clear();
    GiveUpReport();
    return report;
  }
  // Not a report after all: what looked like one was typed, and this byte
  // may start the next.
  GiveUpReport();
  return Take(byte);
}

std::string CursorReportScanner::TakeKeys() { return std::exchange(keys_, std::string()); }

std::string CursorReportScanner::TakeAllKeys() {
  GiveUpReport();
  return TakeKeys();
}

}  // namespace zelphoria
