#include "captured_screen.h"

namespace zelphoria::testing::capture_detail {

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> numbers;
  int number = 0;
  bool any = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      number = number * 10 + (c - '0');
      any = true;
    } else {
      numbers.push_back(any ? number : 0);
      number = 0;
      any = false;
    }
  }
  numbers.push_back(any ? number : 0);
  return numbers;
}

int ExtendedColor(const std::vector<int>& p, std::size_t& at) {
  if (at + 2 < p.size() && p[at + 1] == 5) {
    at += 2;
    return p[at];
  }
  if (at + 4 < p.size() && p[at + 1] == 2) {
    at += 4;
    return 256 + (p[at - 2] << 16) + (p[at - 1] << 8) + p[at];
  }
  return 256;
}

void ApplyOne(Pen& pen, const std::vector<int>& p, std::size_t& at) {
  const int n = p[at];
  if (n >= 30 && n <= 37) pen.foreground = n - 30;
  if (n >= 40 && n <= 47) pen.background = n - 40;
  if (n >= 90 && n <= 97) pen.foreground = n - 90 + 8;
  if (n >= 100 && n <= 107) pen.background = n - 100 + 8;
  switch (n) {
    case 0:
      pen = Pen{};
      break;
    case 1:
      pen.bold = true;
      break;
    case 2:
      pen.other |= attribute::dim;
      break;
    case 3:
      pen.other |= attribute::italic;
      break;
    case 4:
      pen.other |= attribute::underline;
      break;
    case 5:
    case 6:
      pen.blink = true;
      break;
    case 7:
      pen.other |= attribute::reverse;
      break;
    case 8:
      pen.other |= attribute::hidden;
      break;
    case 9:
      pen.other |= attribute::strike;
      break;
    case 22:
      pen.bold = false;
      pen.other &= ~attribute::dim;
      break;
    case 23:
      pen.other &= ~attribute::italic;
      break;
    case 24:
      pen.other &= ~attribute::underline;
      break;
    case 25:
      pen.blink = false;
      break;
    case 27:
      pen.other &= ~attribute::reverse;
      break;
    case 28:
      pen.other &= ~attribute::hidden;
      break;
    case 29:
      pen.other &= ~attribute::strike;
      break;
    case 38:
      pen.foreground = ExtendedColor(p, at);
      break;
    case 39:
      pen.foreground.reset();
      break;
    case 48:
      pen.background = ExtendedColor(p, at);
      break;
    case 49:
      pen.background.reset();
      break;
    default:
      break;
  }
}

void Apply(Pen& pen, const std::vector<int>& p) {
  for (std::size_t at = 0; at < p.size(); ++at) ApplyOne(pen, p, at);
}

}  // namespace zelphoria::testing::capture_detail

namespace zelphoria::testing {

CapturedScreen ParseCapture(std::string_view capture) {
  using namespace capture_detail;
  CapturedScreen screen;
  Pen pen;
  int row = 1;
  int column = 1;
  while (!capture.empty() && row <= CapturedScreen::rows) {
    if (capture[0] == '\n') {
      ++row;
      column = 1;
      capture.remove_prefix(1);
      continue;
    }
    if (capture[0] == '\x1b' && capture.size() > 1 && capture[1] == '[') {
      std::size_t end = 2;
      while (end < capture.size() && (capture[end] < 0x40 || capture[end] > 0x7e)) ++end;
      if (end == capture.size()) break;
      if (capture[end] == 'm') Apply(pen, Parameters(capture.substr(2, end - 2)));
      capture.remove_prefix(end + 1);
      continue;
    }
    const Utf8Char next = DecodeUtf8(capture);
    const std::size_t length = next.length == 0 ? capture.size() : next.length;
    if (column <= CapturedScreen::columns) screen.cell(row, column) = pen.Paint(next.character);
    ++column;
    capture.remove_prefix(length);
  }
  return screen;
}

std::string DescribeCell(const ScreenCell& cell) {
  std::string text = "'";
  AppendUtf8(text, cell.character == 0 ? U' ' : cell.character);
  text += "' fg " + std::to_string(cell.foreground) + " bg " + std::to_string(cell.background);
  if (cell.blink) text += " blink";
  if (cell.otherAttributes != 0) text += " attributes " + std::to_string(cell.otherAttributes);
  return text;
}

std::vector<std::string> ScreenDifferences(const CapturedScreen& console,
                                           const CapturedScreen& caller,
                                           const RowPairing& pairing) {
  std::vector<std::string> differences;
  for (int row = 1; row <= CapturedScreen::rows; ++row) {
    const int callerRow = pairing.CallerRow(row);
    if (callerRow == 0) continue;
    for (int column = 1; column <= CapturedScreen::columns; ++column) {
      const ScreenCell& a = console.cell(row, column);
      const ScreenCell& b = caller.cell(callerRow, column);
      bool same = a.Blank() == b.Blank() && (a.Blank() || a.character == b.character);
      if (pairing.ColoursCompared(row)) {
        same = same && a.background == b.background && a.otherAttributes == b.otherAttributes;
        if (!a.Blank()) same = same && a.foreground == b.foreground && a.blink == b.blink;
      }
      if (!same) {
        differences.push_back("console " + std::to_string(row) + ":" + std::to_string(column) +
                              " " + DescribeCell(a) + " / caller " + std::to_string(callerRow) +
                              ":" + std::to_string(column) + " " + DescribeCell(b));
      }
    }
  }
  return differences;
}

std::string CapturedScreen::RowText(int row) const {
  std::string text;
  int end = columns;
  while (end > 0 && cell(row, end).Blank()) --end;
  for (int column = 1; column <= end; ++column) {
    const char32_t character = cell(row, column).character;
    AppendUtf8(text, character == 0 ? U' ' : character);
  }
  return text;
}

int CapturedScreen::RowWith(std::string_view utf8) const {
  for (int row = 1; row <= rows; ++row) {
    if (RowText(row).find(utf8) != std::string::npos) return row;
  }
  return 0;
}

bool CapturedScreen::Empty() const {
  for (int row = 1; row <= rows; ++row) {
    if (!RowText(row).empty()) return false;
  }
  return true;
}

std::string CapturedScreen::Text() const {
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    text.append(row < 10 ? " " : "").append(std::to_string(row));
    text.append("|").append(RowText(row)).append("\n");
  }
  return text;
}

RowPairing RowPairing::Same() {
  RowPairing pairing;
  for (int row = 1; row <= CapturedScreen::rows; ++row) pairing.callerRow_[row] = row;
  return pairing;
}

RowPairing RowPairing::ConsoleScrolledByOne() {
  RowPairing pairing;
  for (int row = 1; row < CapturedScreen::rows; ++row) pairing.callerRow_[row] = row + 1;
  return pairing;
}

RowPairing& RowPairing::CharactersOnly(int consoleRow) {
  charactersOnly_[static_cast<std::size_t>(consoleRow)] = true;
  return *this;
}

RowPairing& RowPairing::Pair(int consoleRow, int callerRow) {
  callerRow_[static_cast<std::size_t>(consoleRow)] = callerRow;
  return *this;
}

bool RowPairing::ColoursCompared(int consoleRow) const {
  return !charactersOnly_[static_cast<std::size_t>(consoleRow)];
}

}  // namespace zelphoria::testing
