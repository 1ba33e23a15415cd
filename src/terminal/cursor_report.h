#pragma once
// The terminal's answer to ESC[6n (ESC [ row ; column R), picked out of
// what the caller sends while the door waits for it.

#include <cstddef>
#include <optional>
#include <string>

namespace zelphoria {

// Where the terminal says its cursor is, counted from 1.
struct CursorReport {
  int row = 0;
  int column = 0;

  bool operator==(const CursorReport&) const = default;
};

// Takes the caller's bytes one at a time, split anywhere: a report's bytes
// give the report and never a key; every other byte is a key, kept in the
// order typed (an arrow key's ESC [ A among them).
class CursorReportScanner {
 public:
  // The report this byte completes, if it completes one.
  std::optional<CursorReport> Take(unsigned char byte);
  // The keys taken so far, handed over once; bytes that may still start a
  // report stay behind.
  std::string TakeKeys();
  // Every key, the start of a report that never came to an end included.
  std::string TakeAllKeys();

 private:
  // The report so far: ESC, '[', the row's digits, ';', the column's.
  void GiveUpReport();

  std::string pending_;
  std::string keys_;
  int row_ = 0;
  int column_ = 0;
  std::size_t digits_ = 0;  // of the number being read
  bool inColumn_ = false;
};

}  // namespace zelphoria
