#pragma once
// The door's view of the machine it runs on. Each interface has one real
// implementation in src/platform/ and a fake in tests/.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/calendar.h"
#include "base/keys.h"
#include "terminal/connection_request.h"

namespace zelphoria {

class ConsoleScreen;
enum class CallerTerminal;  // terminal/utf8_caller_line.h

// What the connection itself says of the caller's terminal (telnet's
// TERMINAL-TYPE and NAWS), as hints: the cursor report decides.
struct CallerTerminalHints {
  std::string type;  // such as "XTERM"; "" when none came
  int width = 0;     // 0: none came
  int height = 0;

  bool operator==(const CallerTerminalHints&) const = default;
};

class Clock : public Calendar {
 public:
  // Seconds from a monotonic clock, with fractions.
  virtual double MonotonicSeconds() = 0;
};

// What ended a wait for input. The machine only reports it; the channel
// decides what it means for the run. A new kind of event is a new value of
// `event`, with a field of its own when it carries more.
struct WaitOutcome {
  enum class Event {
    inputReady,       // the keyboard or the caller's line has something to read
    timedOut,         // the timeout passed without input
    lineHungUp,       // the caller's line reports a hang-up
    signalArrived,    // a signal that ends the run; `signal` says which
    waitFailed,       // the wait itself failed; `error` is the errno
    terminalResized,  // the operator's terminal changed its size
  };
  Event event = Event::inputReady;
  int signal = 0;
  int error = 0;

  static WaitOutcome InputReady() { return {Event::inputReady}; }
  static WaitOutcome TimedOut() { return {Event::timedOut}; }
  static WaitOutcome HungUp() { return {Event::lineHungUp}; }
  static WaitOutcome Signal(int number) { return {Event::signalArrived, number}; }
  static WaitOutcome Failed(int errorNumber) { return {Event::waitFailed, 0, errorNumber}; }
  static WaitOutcome Resized() { return {Event::terminalResized}; }
};

// A write to the caller's line broken off because an ending signal came
// while the line took no bytes. The machine only reports it; the channel
// decides that the run ends.
struct LineWriteInterrupted {
  int signal = 0;
};

// The machine as the door meets it: the operator's keyboard and console,
// the caller's connection, and the wait for input from either. The machine
// owns what it opens; nothing of how it waits crosses this seam.
class Machine {
 public:
  virtual ~Machine() = default;

  // The operator's keyboard. Never waits: "" for no key (and without a
  // keyboard), one byte, or byte 0 and a scan code.
  virtual Key PollKey() = 0;
  // False without a keyboard, and once its terminal has gone away: no key
  // will come to wait for.
  virtual bool KeyboardAttached() const = 0;

  // Lets go of what the board left open for the door that the run does not
  // use: everything but `caller`, the connection the run is about to open
  // (none: the operator's screen alone). Called once, before OpenCaller.
  virtual void CloseWhatTheBoardLeftOpen(const std::optional<ConnectionRequest>& caller) = 0;
  // The caller's terminal as the run has learnt it (the drop file's word),
  // over what the machine was set up with: the line open, and any opened
  // later, are made for it.
  virtual void UseCallerTerminal(CallerTerminal terminal) = 0;
  // Opens the caller's connection; throws DoorError naming the device and
  // the reason when it cannot (ConnectionUnavailable for a board that
  // refuses the door's connection), and LineWriteInterrupted when an ending
  // signal comes while it waits for the board.
  virtual void OpenCaller(const ConnectionRequest& request) = 0;
  // Closes it, leaving DTR as the request asked; nothing when none is open.
  virtual void CloseCaller() = 0;
  // One write of all the bytes; throws DoorError when the line fails, and
  // LineWriteInterrupted when an ending signal comes while it waits for
  // the line.
  virtual void WriteToCaller(std::string_view bytes) = 0;
  // Never waits: the next byte the caller sent, if one is waiting. Throws
  // DoorError when the line has hung up.
  virtual std::optional<unsigned char> ReadFromCaller() = 0;
  // The caller's line as error reports name it, such as "COM1
  // (/dev/ttyS0)"; may be "".
  virtual std::string CallerName() const = 0;
  // What the connection told of the terminal so far.
  virtual CallerTerminalHints CallerHints() const { return {}; }

  // Blocks until the keyboard, or with `watchCaller` the caller's line, has
  // input, the timeout passes, or something ends the wait early; says
  // which. A negative timeout waits without limit. Meanwhile the console
  // is painted as the operator's terminal takes it.
  virtual WaitOutcome WaitForInput(bool watchCaller, double timeoutSeconds) = 0;

  // Shows the console model to the operator: paints what changed since the
  // last call, without waiting for the terminal. Called before every key
  // wait and when the run ends.
  virtual void ShowConsole(const ConsoleScreen& screen) = 0;
  // The operator's terminal changed its size: the next ShowConsole paints
  // the whole screen again, for the new size.
  virtual void ConsoleResized() = 0;
};

// The board's log (the door's standard error): what the sysop should know
// of a run that goes on, such as a change given up because another program
// held the store's lock.
class ErrorLog {
 public:
  virtual ~ErrorLog() = default;
  virtual void Note(const std::string& line) = 0;
  // A note whose event the sysop's log records too; a board's log that
  // goes there already need not have it twice.
  virtual void NoteRecorded(const std::string& line) { Note(line); }
};

// The sysop's log of a run (--log): who posted or removed what, and how
// the run went, one line an event. The log shows every text safely, so
// names and ad texts may be passed as they are stored.
class EventLog {
 public:
  virtual ~EventLog() = default;
  // Who the later events are about: the node ("" when it is not known) and
  // the caller's name.
  virtual void SetCaller(const std::string& node, const std::string& callerName) = 0;
  // What happened, such as "submitted ad 203 in category 2 \"Cars\"".
  virtual void Record(const std::string& event) = 0;
};

// Records `event` when there is a log.
inline void RecordEvent(EventLog* log, const std::string& event) {
  if (log != nullptr) log->Record(event);
}

// What the door runs on, and what the command line and the environment
// said; main fills it with the real machine, tests with fakes.
struct Host {
  ConsoleScreen& console;
  Machine& machine;
  Clock& clock;
  std::filesystem::path nodeDirectory;
  // The drop file, or a directory holding one, named on the command line;
  // none: DORINFO1.DEF of the node directory.
  std::optional<std::filesystem::path> dropFile = {};
  // The node whose DORINFOn.DEF a drop-file directory may hold; 0: none.
  int nodeNumber = 0;
  // A caller of this security level or more is the operator; none: nobody
  // is by level.
  std::optional<int> sysopLevel = {};
  // Where notes on a run that goes on go (a change given up, a damaged data
  // file kept in a backup and replaced); null: nowhere.
  ErrorLog* log = nullptr;
  // Where the run's events go (--log); null: nowhere.
  EventLog* events = nullptr;
  // The caller's connection named on the command line; none: the drop
  // file's.
  std::optional<ConnectionRequest> connection = {};
  // Ask the caller's terminal what it is before the first screen (auto).
  bool askCallerTerminal = false;
  // The terminal the command line or the environment names, for the log;
  // none: the default. Named, it wins over the drop file's word on ANSI.
  std::optional<CallerTerminal> callerTerminal = {};
};

}  // namespace zelphoria
