#include "base/text_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/characters.h"

namespace zelphoria {
namespace {

constexpr char endOfData = 26;
constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;
constexpr char tab = 9;
constexpr char blank = ' ';
constexpr char quote = '"';
constexpr char comma = ',';

std::string_view UpToEndOfData(std::string_view data) {
  return data.substr(0, data.find(endOfData));
}

// A file written by the door has a CR LF at every line end; one saved by an
// editor that ends lines with LF alone has none at all.
bool EndsLinesWithLineFeedAlone(std::string_view data) {
  return data.find("\r\n") == std::string_view::npos &&
         data.find(lineFeed) != std::string_view::npos;
}

// The number at the start of `text`: an optional sign, digits, an optional
// decimal point and more digits. 0 when the text does not begin with one.
double LeadingNumber(std::string_view text) {
  std::size_t end = 0;
  bool negative = false;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) {
    negative = text[end] == '-';
    ++end;
  }
  const std::size_t digitsStart = end;
  while (end < text.size() && IsDigit(text[end])) ++end;
  // A decimal point comes only after digits: ".5" does not begin a number.
  if (end == digitsStart) return 0.0;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && IsDigit(text[end])) ++end;
  }
  const std::string_view number = text.substr(digitsStart, end - digitsStart);
  double value = 0.0;
  const auto [pointer, error] = std::from_chars(number.data(), number.data() + number.size(), value,
                                                std::chars_format::fixed);
  (void)pointer;
  // Out of range is too large unless the whole part is zero: then it is a
  // fraction too small for a double, as good as zero.
  if (error == std::errc::result_out_of_range) {
    const std::string_view whole = number.substr(0, number.find('.'));
    value = whole.find_first_not_of('0') == std::string_view::npos ? 0.0 : HUGE_VAL;
  }
  return negative ? -value : value;
}

}  // namespace

TextReader::TextReader(std::string_view data, LineEnds lineEnds)
    : data_(UpToEndOfData(data)),
      lineFeedEnds_(lineEnds == LineEnds::asSaved && EndsLinesWithLineFeedAlone(data_)) {}

bool TextReader::IsLineEnd(char byte) const {
  return byte == carriageReturn || (lineFeedEnds_ && byte == lineFeed);
}

bool TextReader::RestIsBlank() const {
  return data_.find_first_not_of(" \t\r\n", position_) == std::string_view::npos;
}

std::size_t TextReader::LineOf(std::size_t position) const {
  const std::string_view before = data_.substr(0, std::min(position, data_.size()));
  std::size_t line = 1;
  for (const char byte : before) {
    if (IsLineEnd(byte)) ++line;
  }
  // Past a final line end there is no line of its own.
  const bool endsWithLineEnd =
      !data_.empty() && (IsLineEnd(data_.back()) || data_.ends_with("\r\n"));
  if (line > 1 && before.size() == data_.size() && endsWithLineEnd) --line;
  return line;
}

std::optional<std::string> TextReader::ReadLine() {
  if (position_ >= data_.size()) return std::nullopt;
  const std::size_t end = lineFeedEnds_ ? data_.find_first_of("\r\n", position_)
                                        : data_.find(carriageReturn, position_);
  if (end == std::string_view::npos) {
    std::string line(data_.substr(position_));
    position_ = data_.size();
    return line;
  }
  std::string line(data_.substr(position_, end - position_));
  position_ = end;
  ConsumeLineEnd();
  return line;
}

void TextReader::SkipBlanks() {
  while (position_ < data_.size() && data_[position_] == blank) ++position_;
}

// Blanks, tabs and line feeds that end no line, then one comma or one line
// end.
void TextReader::ConsumeSeparator() {
  while (position_ < data_.size() && (data_[position_] == blank || data_[position_] == tab ||
                                      (data_[position_] == lineFeed && !lineFeedEnds_))) {
    ++position_;
  }
  if (position_ >= data_.size()) return;
  if (data_[position_] == comma) {
    ++position_;
  } else if (IsLineEnd(data_[position_])) {
    ConsumeLineEnd();
  }
}

// The line end at the reading position: a CR with one LF right after it,
// or, where LF ends lines, one LF.
void TextReader::ConsumeLineEnd() {
  const char end = data_[position_++];
  if (end == carriageReturn && position_ < data_.size() && data_[position_] == lineFeed) {
    ++position_;
  }
}

// The bytes up to, not including, the first of `stops` or a line end,
// without tabs and line feeds.
std::string TextReader::TakeUnquoted(std::string_view stops) {
  std::string field;
  while (position_ < data_.size() && stops.find(data_[position_]) == std::string_view::npos &&
         !IsLineEnd(data_[position_])) {
    const char byte = data_[position_++];
    if (byte != tab && byte != lineFeed) field.push_back(byte);
  }
  return field;
}

std::optional<std::string> TextReader::ReadField() {
  SkipBlanks();
  if (position_ >= data_.size()) return std::nullopt;
  std::string field;
  if (data_[position_] == quote) {
    ++position_;
    std::size_t end = data_.find(quote, position_);
    if (end == std::string_view::npos) end = data_.size();
    field = std::string(data_.substr(position_, end - position_));
    position_ = end < data_.size() ? end + 1 : end;
  } else {
    field = TakeUnquoted(",");
  }
  ConsumeSeparator();
  return field;
}

std::optional<double> TextReader::ReadNumberField() {
  SkipBlanks();
  if (position_ >= data_.size()) return std::nullopt;
  const std::string field = TakeUnquoted(" ,");
  ConsumeSeparator();
  return LeadingNumber(field);
}

void TextWriter::Write(std::string_view text) {
  bytes_.append(text);
  column_ += text.size();
}

void TextWriter::WriteLine(std::string_view text) {
  Write(text);
  EndLine();
}

void TextWriter::WriteNumber(int number) {
  const long long wide = number;
  Write(wide < 0 ? "-" : " ");
  Write(std::to_string(wide < 0 ? -wide : wide));
  Write(" ");
}

void TextWriter::PadToZone() {
  constexpr std::size_t zoneWidth = 14;
  Write(std::string(zoneWidth - column_ % zoneWidth, blank));
}

void TextWriter::EndLine() {
  bytes_.append("\r\n");
  column_ = 0;
}

}  // namespace zelphoria
