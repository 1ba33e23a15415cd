#include "terminal/plain_text_line.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/cp437.h"

namespace zelphoria {

namespace {

constexpr unsigned char escapeByte = 27;
// Rows further down than this keep no more blank lines between them.
constexpr int maxNewLines = 3;
// A move this far back along the row goes by BS; further back, the text
// goes on a new line, which a reader follows better than a run of BS.
constexpr int maxBackUp = 3;
// Enough for any sequence the screens send; the rest of a longer one is
// dropped.
constexpr std::size_t maxParameterBytes = 16;
constexpr int largestNumber = 9999;

std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers(1, 0);
  for (const char byte : parameters) {
    if (byte == ';') {
      numbers.push_back(0);
    } else if (byte >= '0' && byte <= '9') {
      numbers.back() = std::min(largestNumber, numbers.back() * 10 + (byte - '0'));
    }
  }
  return numbers;
}

// The count of a cursor move or a position: 0 or missing counts as 1.
int Count(const std::vector<int>& numbers, std::size_t index) {
  return index < numbers.size() && numbers[index] > 0 ? numbers[index] : 1;
}

}  // namespace

std::string PlainTextOutput::Translate(std::string_view doorBytes) {
  std::string out;
  for (const char byte : doorBytes) Take(static_cast<unsigned char>(byte), out);
  if (drawnCursor_) GoTo(*std::exchange(drawnCursor_, std::nullopt), out);
  return out;
}

void PlainTextOutput::Take(unsigned char byte, std::string& out) {
  switch (escape_) {
    case Escape::escape:
      escape_ = byte == '[' ? Escape::sequence : byte == escapeByte ? Escape::escape : Escape::none;
      parameters_.clear();
      return;
    case Escape::sequence:
      if (byte >= 0x30 && byte <= 0x3F) {
        if (parameters_.size() < maxParameterBytes) parameters_.push_back(static_cast<char>(byte));
      } else if (byte >= 0x40 && byte <= 0x7E) {
        escape_ = Escape::none;
        Act(static_cast<char>(byte), out);
      } else if (byte < 0x20 || byte > 0x7E) {
        // Not part of a sequence: the sequence is broken off.
        escape_ = byte == escapeByte ? Escape::escape : Escape::none;
      }
      return;
    case Escape::none:
      break;
  }
  if (byte == escapeByte) {
    escape_ = Escape::escape;
  } else if (byte == '\r') {
    screen_.column = 1;
  } else if (byte == '\n') {
    ++screen_.row;
  } else if (byte == '\b') {
    screen_.column = std::max(1, screen_.column - 1);
  } else if (byte >= 32 && byte != 127) {
    Show(byte, out);
  }
}

void PlainTextOutput::Act(char final, std::string& out) {
  const std::vector<int> numbers = Numbers(parameters_);
  switch (final) {
    case 'm':
      for (const int attribute : numbers) {
        if (attribute == 0 || attribute == 25) blink_ = false;
        if (attribute == 5 || attribute == 6) blink_ = true;
      }
      break;
    case 'H':
    case 'f':
      screen_ = {Count(numbers, 0), Count(numbers, 1)};
      break;
    case 'A':
      screen_.row = std::max(1, screen_.row - Count(numbers, 0));
      break;
    case 'B':
      screen_.row += Count(numbers, 0);
      break;
    case 'C':
      screen_.column += Count(numbers, 0);
      break;
    case 'D':
      screen_.column = std::max(1, screen_.column - Count(numbers, 0));
      break;
    case 'J':
      if (numbers[0] == 2) ClearScreen(out);
      break;
    default:  // a report asked for, an erase, a mode: nothing to print
      break;
  }
}

void PlainTextOutput::ClearScreen(std::string& out) {
  if (!lineEmpty_) NewLines(1, out);
  NewLines(1, out);
  screen_ = {};
  line_ = {};
  printed_.clear();
}

void PlainTextOutput::Show(unsigned char byte, std::string& out) {
  const Cell at = screen_;
  ++screen_.column;
  const bool cursor = blink_ && byte == '_';
  if (cursor) drawnCursor_ = at;
  const char shown = cursor ? ' ' : Cp437ToAscii(byte);
  const auto index = static_cast<std::size_t>(at.column - 1);
  if (shown == ' ') {
    // A blank matters only where it covers what the line shows.
    if (at.row != line_.row || index >= printed_.size() || printed_[index] == ' ') return;
  }
  GoTo(at, out);
  out.push_back(shown);
  if (printed_.size() <= index) printed_.resize(index + 1, ' ');
  printed_[index] = shown;
  ++line_.column;
  lineEmpty_ = false;
}

void PlainTextOutput::GoTo(Cell at, std::string& out) {
  if (at.row != line_.row || at.column < line_.column - maxBackUp) {
    NewLines(at.row > line_.row ? std::min(at.row - line_.row, maxNewLines) : 1, out);
    line_ = {at.row, 1};
    printed_.clear();
  }
  for (; line_.column < at.column; ++line_.column) {
    const auto index = static_cast<std::size_t>(line_.column - 1);
    out.push_back(index < printed_.size() ? printed_[index] : ' ');
  }
  if (at.column < line_.column) {
    out.append(static_cast<std::size_t>(line_.column - at.column), '\b');
    line_.column = at.column;
  }
}

void PlainTextOutput::NewLines(int count, std::string& out) {
  for (int i = 0; i < count; ++i) out += "\r\n";
  lineEmpty_ = true;
}

PlainTextCallerLine::PlainTextCallerLine(std::unique_ptr<CallerLine> line)
    : line_(std::move(line)) {}

void PlainTextCallerLine::Write(std::string_view bytes) {
  const std::string plain = output_.Translate(bytes);
  if (!plain.empty()) line_->Write(plain);
}

}  // namespace zelphoria
