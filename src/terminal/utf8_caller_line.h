#pragma once
// The caller's line for a UTF-8 VT-style terminal (xterm and its kin, PuTTY,
// a terminal program on a UTF-8 desktop, ssh), chosen by the sysop. The
// screens build the same bytes for every caller; this profile changes them
// only on their way to and from the line.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/caller_line.h"

namespace zelphoria {

// Which terminal the caller has.
enum class CallerTerminal {
  cp437,  // an ANSI-BBS terminal: the bytes go out as they are
  utf8,   // a UTF-8 VT terminal: through Utf8CallerLine
  ascii,  // no ANSI at all: plain text through PlainTextCallerLine
};

// A name of the caller's terminal, as --caller-terminal, the environment
// and a board's placeholder for the caller's character set give it.
struct CallerTerminalName {
  std::optional<CallerTerminal> terminal;
  std::string refusal;  // why there is none, such as "\"vt52\" is not known"
  // "auto": the door asks the terminal before the first screen; `terminal`
  // is the stream it asks on.
  bool probe = false;
};

// "utf8" or "utf-8" for a UTF-8 terminal, "cp437" for the ANSI-BBS stream,
// "ascii" or "us-ascii" for plain text, "auto" to ask the terminal, each in
// any case; any other name is refused.
CallerTerminalName ParseCallerTerminal(std::string_view value);

// The terminal's name as the log shows it: "cp437", "utf8" or "ascii".
std::string CallerTerminalWord(CallerTerminal terminal);

// The door's bytes as a UTF-8 terminal must get them: bytes 128 to 255 as
// the UTF-8 of their code-page-437 glyphs, every clear screen (ESC[2J)
// followed by a cursor home (ESC[H), which such terminals do not do on their
// own. Nothing is held back: a clear screen split across calls is still
// followed by the home.
class Utf8Output {
 public:
  std::string Translate(std::string_view doorBytes);

 private:
  std::size_t clearMatched_ = 0;  // bytes of ESC[2J seen so far
};

// What the caller types on a UTF-8 terminal, one byte at a time: a character
// gives its code-page-437 byte, or nothing when the code page has none;
// byte 127 (Backspace there) gives 8. A character still incomplete when a
// byte that cannot continue it comes is dropped, so it never holds back the
// key after it.
class Utf8Input {
 public:
  std::optional<unsigned char> Take(unsigned char byte);

 private:
  std::string pending_;  // the start of a character
};

// Wraps the caller's line: every write through Utf8Output, every byte read
// through Utf8Input.
class Utf8CallerLine : public CallerLine {
 public:
  explicit Utf8CallerLine(std::unique_ptr<CallerLine> line);

  void Write(std::string_view bytes) override;
  std::optional<unsigned char> ReadByte() override;
  std::string name() const override { return line_->name(); }

 private:
  std::unique_ptr<CallerLine> line_;
  Utf8Output output_;
  Utf8Input input_;
};

// For a board that turns the door's code page 437 into UTF-8 itself but
// passes the caller's keys on as typed: the keys through Utf8Input, the
// door's bytes as they are.
class Utf8KeysCallerLine : public CallerLine {
 public:
  explicit Utf8KeysCallerLine(std::unique_ptr<CallerLine> line);

  void Write(std::string_view bytes) override { line_->Write(bytes); }
  std::optional<unsigned char> ReadByte() override;
  std::string name() const override { return line_->name(); }

 private:
  std::unique_ptr<CallerLine> line_;
  Utf8Input input_;
};

// The line as the caller's terminal needs it.
std::unique_ptr<CallerLine> ForCallerTerminal(CallerTerminal terminal,
                                              std::unique_ptr<CallerLine> line);

// The line as the caller's terminal needs it, for a terminal the run may
// learn only once the line is open: Use wraps it anew. With `keysUtf8` the
// keys come as UTF-8 whatever the terminal (as Utf8KeysCallerLine).
class CallerTerminalLine : public CallerLine {
 public:
  CallerTerminalLine(std::unique_ptr<CallerLine> line, CallerTerminal terminal,
                     bool keysUtf8 = false);

  void Use(CallerTerminal terminal);
  void Write(std::string_view bytes) override { wrapped_->Write(bytes); }
  std::optional<unsigned char> ReadByte() override { return wrapped_->ReadByte(); }
  std::string name() const override { return line_->name(); }
  CallerTerminalHints hints() const override { return line_->hints(); }

 private:
  std::unique_ptr<CallerLine> line_;
  bool keysUtf8_;
  std::unique_ptr<CallerLine> wrapped_;  // ForCallerTerminal's, over line_
};

}  // namespace zelphoria
