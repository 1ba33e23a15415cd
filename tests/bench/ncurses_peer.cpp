#include "ncurses_peer.h"

#define _XOPEN_SOURCE_EXTENDED 1
#include <ncursesw/curses.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "base/cp437.h"

namespace zelphoria::bench {

namespace {

// The PC numbers its colours blue-first, curses red-first.
constexpr std::array<short, 8> cursesColor = {COLOR_BLACK,  COLOR_BLUE, COLOR_GREEN,
                                              COLOR_CYAN,   COLOR_RED,  COLOR_MAGENTA,
                                              COLOR_YELLOW, COLOR_WHITE};

// Starts at 1 because curses keeps pair 0 for the default colours: foreground 14 on background 1
// is 1 + 14 + 16 = 31.
short PairOf(int foreground, int background) {
  return static_cast<short>(1 + foreground + 16 * background);
}

void DefinePairs() {
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      // The low three bits choose the hue, bit 8 the bright half: foreground 12 gives COLOR_RED
      // (1) + 8 = 9.
      const short color = static_cast<short>(cursesColor[static_cast<std::size_t>(foreground & 7)] +
                                             ((foreground & 8) != 0 ? 8 : 0));
      init_pair(PairOf(foreground, background), color,
                cursesColor[static_cast<std::size_t>(background)]);
    }
  }
}

}  // namespace

NcursesPeer::NcursesPeer(const std::string& terminalType) {
  // Wide characters need a UTF-8 locale; the size comes from the environment.
  std::setlocale(LC_ALL, "C.UTF-8");
  setenv("LINES", "25", 1);
  setenv("COLUMNS", "80", 1);
  output_ = std::tmpfile();
  input_ = std::fopen("/dev/null", "r");
  // Returning early leaves screen_ null, so ready() is false and Paint returns 0.
  if (output_ == nullptr || input_ == nullptr) return;
  SCREEN* screen = newterm(terminalType.c_str(), output_, input_);
  if (screen == nullptr) return;
  set_term(screen);
  start_color();
  DefinePairs();
  screen_ = screen;
  Written();  // what setting up wrote is not a paint
}

NcursesPeer::~NcursesPeer() {
  if (screen_ != nullptr) {
    set_term(static_cast<SCREEN*>(screen_));
    // Writes its closing sequences to output_, so the files are closed only afterwards.
    endwin();
    delscreen(static_cast<SCREEN*>(screen_));
  }
  if (output_ != nullptr) std::fclose(output_);
  if (input_ != nullptr) std::fclose(input_);
}

// Flushes so that the file's end counts everything written: an end of 5000 with written_ at 4200
// returns 800.
std::size_t NcursesPeer::Written() {
  std::fflush(output_);
  const off_t end = lseek(fileno(output_), 0, SEEK_END);
  const std::size_t total = end < 0 ? 0 : static_cast<std::size_t>(end);
  const std::size_t since = total - written_;
  written_ = total;
  return since;
}

std::size_t NcursesPeer::Paint(const ConsoleScreen& frame) {
  if (screen_ == nullptr) return 0;
  set_term(static_cast<SCREEN*>(screen_));
  for (int row = 1; row <= ConsoleScreen::rows; ++row) {
    std::array<cchar_t, ConsoleScreen::columns> line{};
    for (int column = 1; column <= ConsoleScreen::columns; ++column) {
      const ConsoleCell& cell = frame.cell(row, column);
      const wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.character)), 0};
      setcchar(&line[static_cast<std::size_t>(column - 1)], text, cell.blink ? A_BLINK : A_NORMAL,
               PairOf(cell.foreground, cell.background), nullptr);
    }
    // Without moving the cursor, so the last cell of the screen takes no wrap.
    mvwadd_wchnstr(stdscr, row - 1, 0, line.data(), ConsoleScreen::columns);
  }
  wmove(stdscr, frame.cursorRow() - 1, frame.cursorColumn() - 1);
  wrefresh(stdscr);
  return Written();
}

}  // namespace zelphoria::bench
