// The three blue edit fields of a new ad. Each field is typed once, key by
// key, echoed to both sides; the caller's terminal is steered by explicit
// cursor moves because every remote write ends with a lone CR.

#include <string>

#include "door/screens/screen_element.h"
#include "door/screens/screen_text.h"
#include "door/screens/screens.h"

namespace zelphoria {
namespace {

constexpr int adLineCount = 3;
constexpr int fieldWidth = 38;
constexpr int fullColumn = fieldWidth + 1;  // the cursor column of a full line
constexpr int firstFieldRow = 6;

// One byte that shows as itself. A control byte would steer the terminals
// of everyone who reads the ad, and a local extended key (byte 0 and a scan
// code) is no character at all.
bool IsTextKey(const Key& key) { return key.size() == 1 && !IsControlByte(key[0]); }

void DrawEmptyField(TerminalChannel& channel, int row) {
  ScreenElement()
      .MoveTo(row, 1)
      .WriteIn(ansi::resetOnBlue, {lightGrey, blue}, std::string(fieldWidth, ' '))
      .ConsoleEndLine()
      .DrawTo(channel);
}

// The blinking underscore; its trailing blank clears the cell to its right.
void DrawCursor(TerminalChannel& channel, int row, int column) {
  ScreenElement()
      .MoveTo(row, column)
      .WriteIn(ansi::blinkOnBlue, Blinking(lightGrey), "_ ")
      .ConsoleEndLine()
      .SetLook(ansi::resetOnBlue, lightGrey)
      .DrawTo(channel);
}

// At column 38 the cursor's blank lands just right of the field: give that
// cell its normal colours back.
void RepairColumnRightOfField(TerminalChannel& channel, int row) {
  ScreenElement()
      .MoveTo(row, fullColumn)
      .WriteIn(ansi::reset, {lightGrey, black}, " ")
      .ConsoleEndLine()
      .SetLook(ansi::resetOnBlue, {lightGrey, blue})
      .DrawTo(channel);
}

void EchoKey(TerminalChannel& channel, int row, int column, const Key& key) {
  ScreenElement()
      .MoveTo(row, column)
      .WriteIn("", {lightGrey, blue}, key)
      .ConsoleEndLine()
      .DrawTo(channel);
}

void WipeCursor(TerminalChannel& channel, int row, int column) {
  ScreenElement()
      .SetLook(ansi::resetOnBlue, {lightGrey, blue})
      .MoveTo(row, column)
      .Write(" ")
      .DrawTo(channel);
}

// Takes keys until Enter or the 38th key; returns the line as typed.
std::string EnterAdLine(TerminalChannel& channel, int row) {
  std::string line;
  DrawEmptyField(channel, row);
  int column = 1;
  while (column < fullColumn) {
    DrawCursor(channel, row, column);
    if (column == fieldWidth) RepairColumnRightOfField(channel, row);
    Key key = channel.WaitKey();
    if (key == "\"") key = "'";
    if (IsBackspace(key)) {
      if (column > 1) {
        line.pop_back();
        --column;
      }
      continue;
    }
    if (key == keys::enter) {
      WipeCursor(channel, row, column);
      return line;
    }
    // Any other key is ignored; the loop draws the cursor again.
    if (!IsTextKey(key)) continue;
    EchoKey(channel, row, column, key);
    line += key;
    ++column;
  }
  return line;  // full: the next field follows without a wipe
}

}  // namespace

std::array<std::string, 3> EnterAdText(DoorContext& context) {
  TerminalChannel& channel = context.channel;
  std::array<std::string, adLineCount> adLines;
  for (int currentLine = 1; currentLine <= adLineCount; ++currentLine) {
    adLines[static_cast<std::size_t>(currentLine - 1)] =
        EnterAdLine(channel, firstFieldRow - 1 + currentLine);
  }
  ChangeLook(channel, ansi::reset, {lightGrey, black});
  return adLines;
}

}  // namespace zelphoria
