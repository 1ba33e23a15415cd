#include "mini_terminal.h"

namespace zelphoria::testing {

TerminalCapabilities AtDepth(ColorDepth depth) { return TerminalCapabilities{.depth = depth}; }

ConsoleScreen EveryByteAndColour() {
  ConsoleScreen screen;
  for (int i = 0; i < ConsoleScreen::rows * ConsoleScreen::columns; ++i) {
    const int foreground = i % 16;
    const int background = (i / 16) % 8;
    const bool blink = (i / 128) % 2 == 1;
    screen.MoveCursor(1 + i / ConsoleScreen::columns, 1 + i % ConsoleScreen::columns);
    screen.SetColor(foreground + (blink ? 16 : 0), background);
    screen.WriteText(std::string(1, static_cast<char>(i % 256)));
  }
  screen.MoveCursor(12, 40);
  return screen;
}

int MiniTerminal::Feed(std::string_view bytes) {
  int glyphs = 0;
  while (!bytes.empty()) {
    const auto byte = static_cast<unsigned char>(bytes[0]);
    if (byte == 0x1b) {
      bytes = Control(bytes);
      continue;
    }
    if (byte < 0x20 || byte == 0x7f) {
      ControlByte(byte);
      bytes.remove_prefix(1);
      continue;
    }
    const Utf8Char next = DecodeUtf8(bytes);
    if (next.length == 0) {
      ADD_FAILURE() << "UTF-8 cut short";
      return glyphs;
    }
    Print(next.character);
    ++glyphs;
    bytes.remove_prefix(next.length);
  }
  return glyphs;
}

void MiniTerminal::ControlByte(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = 1;
      break;
    case '\n':
      if (shape_.newlineAddsReturn) column_ = 1;
      LineFeed();
      break;
    case '\b':
      column_ = std::max(1, column_ - 1);
      break;
    default:
      ADD_FAILURE() << "a control byte reached the terminal: " << int(byte);
      return;
  }
  pendingWrap_ = false;
}

void MiniTerminal::LineFeed() {
  if (row_ != bottom_) {
    row_ = std::min(row_ + 1, shape_.rows);
    return;
  }
  ScrollUp(1);
  if (top_ == 1 && bottom_ == shape_.rows) ++scrolled_;
}

void MiniTerminal::ScrollUp(int count) {
  for (int i = 0; i < count; ++i) {
    const auto begin = cells_.begin() + (top_ - 1) * shape_.columns;
    const auto end = cells_.begin() + bottom_ * shape_.columns;
    std::move(begin + shape_.columns, end, begin);
    std::fill(end - shape_.columns, end, ErasedCell());
  }
}

std::string_view MiniTerminal::Control(std::string_view bytes) {
  if (bytes.size() < 3 || bytes[1] != '[') {
    ADD_FAILURE() << "not a control sequence";
    return {};
  }
  std::size_t end = 2;
  while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) {
    ++end;
  }
  if (end == bytes.size()) {
    ADD_FAILURE() << "control sequence cut short";
    return {};
  }
  std::vector<int> parameters;
  int value = 0;
  bool any = false;
  for (std::size_t i = 2; i < end; ++i) {
    if (bytes[i] == ';') {
      parameters.push_back(value);
      value = 0;
    } else {
      value = value * 10 + (bytes[i] - '0');
    }
    any = true;
  }
  if (any) parameters.push_back(value);
  Apply(bytes[end], parameters);
  return bytes.substr(end + 1);
}

int MiniTerminal::Parameter(const std::vector<int>& p, std::size_t index, int otherwise) {
  return index < p.size() && p[index] != 0 ? p[index] : otherwise;
}

void MiniTerminal::Apply(char command, const std::vector<int>& p) {
  const int count = Parameter(p, 0, 1);
  switch (command) {
    case 'H':
      row_ = Parameter(p, 0, 1);
      column_ = Parameter(p, 1, 1);
      break;
    case 'A':
      row_ -= count;
      break;
    case 'B':
      row_ += count;
      break;
    case 'C':
      column_ += count;
      break;
    case 'D':
      column_ -= count;
      break;
    case 'G':
      column_ = count;
      break;
    case 'd':
      row_ = count;
      break;
    case 'r':
      top_ = Parameter(p, 0, 1);
      bottom_ = Parameter(p, 1, shape_.rows);
      EXPECT_LT(top_, bottom_);
      // Where the cursor goes is undefined: this terminal leaves it
      // where it was, as some do, so nothing may rely on a move home.
      break;
    case 'S':
      ScrollUp(count);
      break;
    case 'J':
      EraseInDisplay(p.empty() ? 0 : p[0]);
      break;
    case 'K':
      EXPECT_TRUE(p.empty()) << "only erasing to the end of the line is expected";
      Erase(row_, column_, shape_.columns);
      break;
    case 'X':
      Erase(row_, column_, std::min(shape_.columns, column_ + count - 1));
      break;
    case 'm':
      Graphics(p.empty() ? std::vector<int>{0} : p);
      break;
    default:
      ADD_FAILURE() << "unexpected command " << command;
  }
  pendingWrap_ = false;
  row_ = std::clamp(row_, 1, shape_.rows);
  column_ = std::clamp(column_, 1, shape_.columns);
}

MiniTerminal::Cell MiniTerminal::ErasedCell() const {
  return Cell{U' ', -1, shape_.backgroundColorErase ? pen_.background : -1, false};
}

void MiniTerminal::Erase(int row, int fromColumn, int toColumn) {
  for (int column = fromColumn; column <= toColumn; ++column) at(row, column) = ErasedCell();
}

void MiniTerminal::EraseInDisplay(int part) {
  if (part == 2) {
    for (Cell& cell : cells_) cell = ErasedCell();
    return;
  }
  EXPECT_EQ(part, 0) << "only erasing to the end or all of the screen is expected";
  Erase(row_, column_, shape_.columns);
  for (int row = row_ + 1; row <= shape_.rows; ++row) Erase(row, 1, shape_.columns);
}

void MiniTerminal::Graphics(const std::vector<int>& p) {
  // ANSI numbers colours red-first, the PC blue-first.
  const auto& pcColor = capture_detail::ansiToPc;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) {
      pen_ = Cell{};
    } else if (n == 5) {
      pen_.blink = true;
    } else if (n == 25) {
      pen_.blink = false;
    } else if (n >= 30 && n <= 37) {
      pen_.foreground = pcColor[static_cast<std::size_t>(n - 30)];
    } else if (n >= 90 && n <= 97) {
      pen_.foreground = 8 + pcColor[static_cast<std::size_t>(n - 90)];
    } else if (n >= 40 && n <= 47) {
      pen_.background = pcColor[static_cast<std::size_t>(n - 40)];
    } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      const int color = CgaColor(p[i + 2], p[i + 3], p[i + 4]);
      (n == 38 ? pen_.foreground : pen_.background) = color;
      i += 4;
    } else {
      ADD_FAILURE() << "unexpected attribute " << n;
    }
  }
}

int MiniTerminal::CgaColor(int red, int green, int blue) {
  static constexpr std::array<std::array<int, 3>, 16> rgb = {{{0, 0, 0},
                                                              {0, 0, 170},
                                                              {0, 170, 0},
                                                              {0, 170, 170},
                                                              {170, 0, 0},
                                                              {170, 0, 170},
                                                              {170, 85, 0},
                                                              {170, 170, 170},
                                                              {85, 85, 85},
                                                              {85, 85, 255},
                                                              {85, 255, 85},
                                                              {85, 255, 255},
                                                              {255, 85, 85},
                                                              {255, 85, 255},
                                                              {255, 255, 85},
                                                              {255, 255, 255}}};
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    if (rgb[i] == std::array<int, 3>{red, green, blue}) return static_cast<int>(i);
  }
  ADD_FAILURE() << "not a CGA colour: " << red << "," << green << "," << blue;
  return -2;
}

void MiniTerminal::Print(char32_t character) {
  if (pendingWrap_) {
    column_ = 1;
    LineFeed();
    pendingWrap_ = false;
  }
  at(row_, column_) = Cell{character, pen_.foreground, pen_.background, pen_.blink};
  if (column_ == shape_.columns) {
    pendingWrap_ = true;
  } else {
    ++column_;
  }
}

}  // namespace zelphoria::testing
