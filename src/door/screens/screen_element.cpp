/*
 * Collects one screen element as two parallel records: a byte string for the caller and a list of
 * steps for the console. The chained calls only add to these records, and nothing is shown until
 * DrawTo sends the string and then replays the steps in order. Text that reads the same on both
 * sides is kept once, in the remote string, and its step holds just the position and length.
 */
#include "door/screens/screen_element.h"

#include <algorithm>

#include "door/screens/screen_text.h"
#include "door/terminal_channel.h"

namespace zelphoria {

// Room for a board row, the longest element, so that building one does not
// grow its buffers step by step.
ScreenElement::ScreenElement() {
  remote_.reserve(128);
  console_.reserve(12);
}

ScreenElement& ScreenElement::ClearScreen() {
  remote_ += ansi::clearScreen;
  console_.push_back({ConsoleStep::Kind::clearScreen});
  return *this;
}

ScreenElement& ScreenElement::MoveTo(int row, int column) {
  remote_ += CursorTo(row, column);
  console_.push_back({ConsoleStep::Kind::moveTo, row, column});
  return *this;
}

ScreenElement& ScreenElement::Write(std::string_view text) {
  // The step goes in before the text is appended, since remote_.size() is then the place where the
  // text will start. After ClearScreen, whose sequence is 4 bytes, writing "Ads" records start 4,
  // length 3. An offset stays right when the string grows and moves its buffer; a view would not.
  console_.push_back({ConsoleStep::Kind::write, 0, 0, remote_.size(), text.size()});
  remote_ += text;
  return *this;
}

ScreenElement& ScreenElement::StoredText(std::string_view text) {
  if (std::none_of(text.begin(), text.end(), IsControlByte)) return Write(text);
  // The two sides now differ, so the raw bytes go to consoleText_, and the start is again its size
  // before the append.
  console_.push_back({ConsoleStep::Kind::writeConsoleText, 0, 0, consoleText_.size(), text.size()});
  consoleText_ += text;
  remote_ += BlankControlBytes(text);
  return *this;
}

ScreenElement& ScreenElement::WriteIn(std::string_view remoteAttributes, ConsolePen pen,
                                      std::string_view text) {
  // Nothing restores the old look after the text: later writes run on in it until another step
  // changes it.
  return SetLook(remoteAttributes, pen).Write(text);
}

ScreenElement& ScreenElement::SetLook(std::string_view remoteAttributes, ConsolePen pen) {
  return RemoteOnly(remoteAttributes).ConsoleOnly(pen);
}

ScreenElement& ScreenElement::EndLine() {
  remote_ += '\n';
  return ConsoleEndLine();
}

ScreenElement& ScreenElement::RemoteOnly(std::string_view bytes) {
  remote_ += bytes;
  return *this;
}

ScreenElement& ScreenElement::ConsoleOnly(ConsolePen pen) {
  console_.push_back({ConsoleStep::Kind::setColor, 0, 0, 0, 0, pen});
  return *this;
}

ScreenElement& ScreenElement::ConsoleEndLine() {
  console_.push_back({ConsoleStep::Kind::endLine});
  return *this;
}

void ScreenElement::DrawTo(TerminalChannel& channel) const {
  channel.SendRemote(remote_);
  for (const ConsoleStep& step : console_) {
    switch (step.kind) {
      case ConsoleStep::Kind::clearScreen:
        channel.ClearScreen();
        break;
      case ConsoleStep::Kind::moveTo:
        channel.MoveCursor(step.row, step.column);
        break;
      case ConsoleStep::Kind::setColor:
        if (step.pen.background) {
          channel.SetColor(step.pen.foreground, *step.pen.background);
        } else {
          channel.SetColor(step.pen.foreground);
        }
        break;
      case ConsoleStep::Kind::write:
        // Cutting from a string_view avoids copying each run, which substr on the string itself
        // would do.
        channel.WriteText(std::string_view(remote_).substr(step.textStart, step.textLength));
        break;
      case ConsoleStep::Kind::writeConsoleText:
        channel.WriteText(std::string_view(consoleText_).substr(step.textStart, step.textLength));
        break;
      case ConsoleStep::Kind::endLine:
        channel.EndLine();
        break;
    }
  }
}

void ChangeLook(TerminalChannel& channel, std::string_view remoteAttributes, ConsolePen pen) {
  ScreenElement().SetLook(remoteAttributes, pen).DrawTo(channel);
}

}  // namespace zelphoria
