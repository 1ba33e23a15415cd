#pragma once
// One element of a screen, described once and drawn to both sides: the
// caller gets it as one ANSI text (one write), the operator as the console
// operations of the same runs, in the same order.
//
// An element is a sequence of runs of text, each drawn in the remote
// attributes and the console colour given with it, with line ends and
// cursor moves between them. Where the two sides do not draw alike (the
// caller's cursor moves where the console's line ends, or one side keeps a
// colour the other resets), the element says so with the one-sided steps.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console_screen.h"

namespace zelphoria {

class TerminalChannel;

// What SetColor is given before a run: a foreground (blinking when made
// with Blinking) and, when it changes, a background.
struct ConsolePen {
  constexpr ConsolePen(int foreground) : foreground(foreground) {}  // NOLINT: a colour is a pen
  constexpr ConsolePen(int foreground, int background)
      : foreground(foreground), background(background) {}

  int foreground;
  std::optional<int> background;
};

class ScreenElement {
 public:
  ScreenElement();

  // Clears both screens; both cursors go to row 1, column 1.
  ScreenElement& ClearScreen();
  ScreenElement& MoveTo(int row, int column);
  // Text in the attributes and the colour already in force on each side.
  ScreenElement& Write(std::string_view text);
  // `text` after `remoteAttributes` to the caller, in `pen` on the console.
  ScreenElement& WriteIn(std::string_view remoteAttributes, ConsolePen pen, std::string_view text);
  // Text a caller wrote (an ad's line, its author), as Write does, except
  // that the caller gets each control byte as a blank: an author's bytes
  // never steer another caller's terminal. The console shows it as stored.
  ScreenElement& StoredText(std::string_view text);
  // A run without text: only the look changes, on both sides.
  ScreenElement& SetLook(std::string_view remoteAttributes, ConsolePen pen);
  // A line feed to the caller (whose CR comes with the write), EndLine on
  // the console: both cursors at column 1 of the next row.
  ScreenElement& EndLine();

  // One side only.
  ScreenElement& RemoteOnly(std::string_view bytes);
  ScreenElement& ConsoleOnly(ConsolePen pen);
  ScreenElement& ConsoleEndLine();

  // The remote text in one SendRemote, then the console operations.
  void DrawTo(TerminalChannel& channel) const;

 private:
  struct ConsoleStep {
    enum class Kind { clearScreen, moveTo, setColor, write, writeConsoleText, endLine };
    Kind kind;
    int row = 0;  // moveTo's position
    int column = 0;
    // write's text: it stands in the remote text too, at this place;
    // writeConsoleText's stands in consoleText_, where the sides differ.
    std::size_t textStart = 0;
    std::size_t textLength = 0;
    ConsolePen pen = lightGrey;  // setColor's
  };

  std::string remote_;
  std::string consoleText_;
  std::vector<ConsoleStep> console_;
};

// A write that only changes the look, on both sides.
void ChangeLook(TerminalChannel& channel, std::string_view remoteAttributes, ConsolePen pen);

}  // namespace zelphoria
