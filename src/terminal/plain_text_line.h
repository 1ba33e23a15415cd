#pragma once
// The caller's line for a terminal without ANSI: a paper terminal, a
// screen reader, a plain telnet client. The screens build the same ANSI
// stream for every caller; this profile turns it into plain text on its way
// to the line, a line at a time in the order the screens draw.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/caller_line.h"

namespace zelphoria {

// The door's ANSI bytes as a terminal that knows only printable ASCII, CR,
// LF and BS must get them. It follows where each byte lands on the ANSI
// screen and prints it on the plain line that stands for that row:
// - a clear screen ends the line and leaves one blank line;
// - a move to another row starts a new line (lower rows keep up to two
//   blank lines between them), a move along the row pads with blanks or
//   backs up with BS;
// - blanks are sent only where they cover a printed character or lead up to
//   one, so a blank field or the end of a padded column sends nothing;
// - colours and every other sequence send nothing, nor do control bytes;
// - the drawn cursor (a blinking underscore) is not printed: the line's
//   cursor is put in its cell instead, so a Backspace that redraws it one
//   cell back gives BS, blank, BS;
// - code page 437 goes out as Cp437ToAscii gives it.
// A sequence split across calls is taken up where it stopped.
class PlainTextOutput {
 public:
  std::string Translate(std::string_view doorBytes);

 private:
  enum class Escape { none, escape, sequence };
  struct Cell {
    int row = 1;
    int column = 1;
  };

  void Take(unsigned char byte, std::string& out);
  void Act(char final, std::string& out);
  void ClearScreen(std::string& out);
  void Show(unsigned char byte, std::string& out);
  // Puts the line's cursor where the ANSI cursor `at` is.
  void GoTo(Cell at, std::string& out);
  void NewLines(int count, std::string& out);

  Escape escape_ = Escape::none;
  std::string parameters_;  // of the sequence being read
  Cell screen_;             // where the next byte lands on the ANSI screen
  bool blink_ = false;
  std::optional<Cell> drawnCursor_;  // where the write drew the cursor
  // The plain line: the row it stands for, its cursor, what is printed on
  // it. At the start it is the board's last line, of no row of the door's.
  Cell line_{0, 1};
  std::string printed_;
  bool lineEmpty_ = false;
};

// Wraps the caller's line: every write through PlainTextOutput; the keys
// come as they are typed.
class PlainTextCallerLine : public CallerLine {
 public:
  explicit PlainTextCallerLine(std::unique_ptr<CallerLine> line);

  void Write(std::string_view bytes) override;
  std::optional<unsigned char> ReadByte() override { return line_->ReadByte(); }
  std::string name() const override { return line_->name(); }

 private:
  std::unique_ptr<CallerLine> line_;
  PlainTextOutput output_;
};

}  // namespace zelphoria
