#pragma once
// Asking the caller's terminal what it draws (auto), before the first
// screen: a character a UTF-8 terminal draws with no width and a
// code-page-437 one as three glyphs, then where the cursor is.

#include <optional>
#include <string>

#include "base/drop_info.h"
#include "door/terminal_channel.h"
#include "terminal/cursor_report.h"
#include "terminal/host.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria {

// How long the door waits for each answer: a 2400 bit/s line takes about
// 70 ms for the question and the answer, a slow or far link some hundred
// more; a terminal that answers at all does so well within this.
inline constexpr double terminalAnswerSeconds = 2.0;

// What the door found of the caller's terminal, and how.
struct CallerTerminalFound {
  enum class How {
    answer,     // the terminal answered the cursor report
    noAnswer,   // it did not within the wait: the drop file's word
    setting,    // the option or the environment named it
    dropFile,   // the drop file says it has no ANSI
    defaulted,  // nothing named it
  };
  CallerTerminal terminal = CallerTerminal::cp437;
  How how = How::defaulted;
  std::optional<CursorReport> position;    // after the test character
  std::optional<CursorReport> screenSize;  // the far bottom right corner
  bool dropFileSaysNoAnsi = false;
  double waitedSeconds = 0.0;
};

// Asks on the caller's line and switches it to the terminal found: a
// column of 1 or 2 is a UTF-8 terminal, any other a code-page-437 one,
// and no answer leaves it to the drop file. Keys typed meanwhile wait for
// the first key wait; what the questions drew is wiped, the cursor left at
// the top left.
CallerTerminalFound AskCallerTerminal(TerminalChannel& channel, const DropInfo& drop,
                                      double answerSeconds = terminalAnswerSeconds);

// The log's line for what was found; `hints` are the connection's own.
std::string CallerTerminalEvent(const CallerTerminalFound& found, const CallerTerminalHints& hints);

}  // namespace zelphoria
