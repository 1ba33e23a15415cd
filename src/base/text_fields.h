#pragma once
// The line and field rules shared by every data file and the drop file.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>

namespace zelphoria {

// Where a reader's lines end.
enum class LineEnds {
  // At a CR, with one LF right after it; any other LF is an ordinary byte.
  carriageReturn,
  // The same, except in data where no line ends with CR LF but some with LF
  // (a file saved by an editor that ends lines so): there each LF ends a
  // line as a CR does.
  asSaved,
};

// Reads a file's bytes, which must outlive it. Byte 26 ends the data like
// the end of the file.
class TextReader {
 public:
  explicit TextReader(std::string_view data, LineEnds lineEnds = LineEnds::carriageReturn);

  // The bytes up to the next line end, without it; a CR and one LF right
  // after it are consumed. nullopt when no byte is left.
  std::optional<std::string> ReadLine();
  // One text field (quoted, or up to a comma or CR); nullopt when no byte
  // is left.
  std::optional<std::string> ReadField();
  // One number field: the number at its start, 0 when there is none.
  std::optional<double> ReadNumberField();
  // Whether only blanks, tabs and line ends are left.
  bool RestIsBlank() const;
  // How many bytes have been read.
  std::size_t position() const { return position_; }
  // The line, from 1, that holds the byte at `position`, with lines ending
  // as this reader ends them; the last line for the end of the data.
  std::size_t LineOf(std::size_t position) const;
  // Whether each LF ends a line (LineEnds::asSaved on a file saved so).
  bool lineFeedEndsLines() const { return lineFeedEnds_; }

 private:
  void SkipBlanks();
  void ConsumeSeparator();
  void ConsumeLineEnd();
  std::string TakeUnquoted(std::string_view stops);
  bool IsLineEnd(char byte) const;

  std::string_view data_;  // up to the first byte 26
  std::size_t position_ = 0;
  bool lineFeedEnds_ = false;  // each LF ends a line
};

// Builds a file's bytes, keeping the current column for PadToZone.
class TextWriter {
 public:
  void WriteLine(std::string_view text);  // the text, then CR LF
  void WriteNumber(int number);           // sign or blank, digits, one blank
  void PadToZone();                       // 1 to 14 blanks, to the next 14-column zone
  void EndLine();                         // CR LF

  const std::string& bytes() const { return bytes_; }

 private:
  void Write(std::string_view text);
  std::string bytes_;
  std::size_t column_ = 0;
};

// The whole number that all of `text` is, as std::from_chars reads it (no
// blanks, no plus sign), or nullopt.
template <class Number>
std::optional<Number> ExactNumber(std::string_view text) {
  Number number{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace zelphoria
