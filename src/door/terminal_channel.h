#pragma once
// How every screen talks to the caller (ANSI text over the port) and to the
// operator (the console model), and reads keys from both.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/keys.h"
#include "terminal/console_screen.h"
#include "terminal/host.h"

namespace zelphoria {

class TerminalChannel {
 public:
  static constexpr double idleLimitSeconds = 120.0;

  // `log` may be null: notes go nowhere.
  TerminalChannel(ConsoleScreen& console, Machine& machine, Clock& clock, ErrorLog* log = nullptr);
  // Closes the caller's connection, when it opened one.
  ~TerminalChannel();
  TerminalChannel(const TerminalChannel&) = delete;
  TerminalChannel& operator=(const TerminalChannel&) = delete;

  // The caller's side: in local mode there is none, and a connection
  // opened is left alone. Opens `connection` on the machine (throwing
  // DoorError when it cannot); without local mode and without a
  // connection, the first remote write fails, naming `portName`.
  void AttachCaller(bool localMode, const std::optional<ConnectionRequest>& connection,
                    std::string portName);
  bool localMode() const { return localMode_; }

  // Remote side: the text and one lone CR, in one write; nothing in local
  // mode. Once a write finds the line hung up, nothing more is sent, and the
  // run goes on only while keys the caller sent before are left to read.
  void SendRemote(std::string_view text);
  // remotePrefix + line + LF to the caller; the line and EndLine on the
  // console. The prefix is the caller's colours for the line.
  void SendLine(std::string_view line, std::string_view remotePrefix = {});

  // Reads what the caller sends, no key wait's limits applying, giving each
  // byte to `take` until it has what it waits for (returns true) or
  // `seconds` pass (false). A signal or a hang-up ends the run as in a key
  // wait; a local key typed meanwhile waits for the next key wait.
  bool ReadCaller(double seconds, const std::function<bool(unsigned char)>& take);
  // Keys the caller typed before the first key wait: WaitKey gives them
  // first, in order.
  void KeepCallerKeys(const std::string& keys) { typedAhead_.insert(0, keys); }
  // The caller's terminal, once the door knows it.
  void UseCallerTerminal(CallerTerminal terminal) { machine_.UseCallerTerminal(terminal); }
  CallerTerminalHints CallerHints() const { return machine_.CallerHints(); }
  // Whether the caller's side counts: not in local mode, nor without a
  // connection.
  bool CallerAttached() const { return !localMode_ && callerOpen_; }

  // Console side.
  void ClearScreen() { console_.ClearScreen(); }
  void SetColor(int foreground) { console_.SetColor(foreground); }
  void SetColor(int foreground, int background) { console_.SetColor(foreground, background); }
  void MoveCursor(int row, int column) { console_.MoveCursor(row, column); }
  void WriteText(std::string_view text) { console_.WriteText(text); }
  void EndLine() { console_.EndLine(); }

  // The next key from either side, one or two bytes. Ends the run when no
  // key comes within the idle limit, or once the clock passes the end set
  // by EndRunAt.
  Key WaitKey();
  // The caller's time is up at `deadline` (the clock's MonotonicSeconds):
  // from then on a key wait ends the run as the idle limit does.
  void EndRunAt(double deadline) { runDeadline_ = deadline; }
  // Waits without a limit for a local key; returns at once without a keyboard.
  void WaitLocalKey();
  // Ends the run, as a run ends normally, when the idle limit or the
  // caller's time has passed: unwinds to the entry, which closes the port
  // with DTR up.
  [[noreturn]] void EndRunAtTimeLimit();
  // For a wait that is no key wait: ends the run at once when a signal or
  // a hang-up has come meanwhile. The caller's keys typed meanwhile are
  // read and kept, in order, for the next key waits, and while they wait to
  // be read a hang-up does not count yet.
  void EndRunIfAsked();
  // A line for the board's log, for a run that goes on.
  void NoteForTheLog(const std::string& line);
  // Paints the console model onto the operator's terminal.
  void ShowConsole();

  const ConsoleScreen& console() const { return console_; }

 private:
  // One wait for input; returns when there may be some, or when the time
  // is up. A hang-up, a signal or a failed wait ends the run from here.
  void AwaitInput(bool watchCaller, double timeoutSeconds);
  // Reads what the caller typed, up to maxTypedAhead bytes kept, so that
  // the end of the caller's stream behind them is seen (a socket whose
  // peer has closed is readable, never hung up); that end ends the run.
  void KeepTypedAhead();
  // The caller's next byte: a kept one first.
  std::optional<unsigned char> NextCallerByte();

  ConsoleScreen& console_;
  Machine& machine_;
  Clock& clock_;
  ErrorLog* log_;
  bool localMode_ = false;
  bool callerOpen_ = false;
  std::string portName_;
  Key heldConsoleKey_;  // a local key that arrived with a caller's byte
  static constexpr std::size_t maxTypedAhead = 4096;
  // The caller's bytes read before a key wait took them (by EndRunIfAsked,
  // or among the terminal's answers), in the order typed.
  std::string typedAhead_;
  std::optional<double> runDeadline_;
  std::optional<std::string> lineGone_;  // how a write found the line hung up
};

}  // namespace zelphoria
