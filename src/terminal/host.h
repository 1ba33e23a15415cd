#pragma once
// The door's view of the machine it runs on. Each interface has one real
// implementation in src/platform/ and a fake in tests/.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/connection_request.h"
#include "text/calendar.h"

namespace zelphoria {

class ConsoleScreen;

// The operator's keyboard.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Never waits: "" for no key, one byte, or byte 0 and a scan code.
  virtual std::string PollKey() = 0;
  // A descriptor to wait on, or -1 when there is none (the keyboard is gone).
  virtual int descriptor() const { return -1; }
};

// A write to the caller's line broken off because an ending signal came
// while the line took no bytes. The port only reports it; the channel
// decides that the run ends.
struct LineWriteInterrupted {
  int signal = 0;
};

// The caller's serial line. Closing it (the destructor) leaves DTR raised.
class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // One write of all the bytes; throws DoorError when the line fails, and
  // LineWriteInterrupted when an ending signal comes while it waits for the
  // line.
  virtual void Write(std::string_view bytes) = 0;
  // Never waits: the next received byte, if one is waiting. Throws DoorError
  // when the line has hung up.
  virtual std::optional<unsigned char> ReadByte() = 0;
  virtual int descriptor() const { return -1; }
  // The line as error reports name it, such as "COM1 (/dev/ttyS0)"; may be "".
  virtual std::string name() const { return {}; }
};

// Opens the caller's connection as the door asks for it.
class PortOpener {
 public:
  virtual ~PortOpener() = default;
  // Throws DoorError naming the device and the reason when it cannot open.
  virtual std::unique_ptr<SerialPort> Open(const ConnectionRequest& request) = 0;
};

class Clock : public Calendar {
 public:
  // Seconds from a monotonic clock, with fractions.
  virtual double MonotonicSeconds() = 0;
};

// What ended a wait for input. The waiter only reports it; the channel
// decides what it means for the run. A new kind of event is a new value of
// `event`, with a field of its own when it carries more.
struct WaitOutcome {
  enum class Event {
    inputReady,       // the keyboard or the port has something to read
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

// Blocks until the keyboard or the port has input, the timeout passes, or
// something ends the wait early; says which. A negative timeout waits
// without limit.
class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  virtual WaitOutcome WaitForInput(const Keyboard* keyboard, const SerialPort* port,
                                   double timeoutSeconds) = 0;
};

// Shows the console model to the operator: paints what changed since the
// last call. Called before every key wait and when the run ends.
class ConsoleView {
 public:
  virtual ~ConsoleView() = default;
  virtual void Show(const ConsoleScreen& screen) = 0;
  // The operator's terminal changed its size: the next Show paints the
  // whole screen again, for the new size.
  virtual void Resized() {}
};

// The board's log (the door's standard error): what the sysop should know
// of a run that goes on, such as a change given up because another program
// held the store's lock.
class ErrorLog {
 public:
  virtual ~ErrorLog() = default;
  virtual void Note(const std::string& line) = 0;
};

// The machine as the door sees it; main fills it with the real host, tests
// with fakes.
struct Host {
  ConsoleScreen& console;
  ConsoleView& view;
  Keyboard* keyboard;  // null: no local keyboard
  Clock& clock;
  InputWaiter& waiter;
  PortOpener& ports;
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
};

}  // namespace zelphoria
