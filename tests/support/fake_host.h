#pragma once
// Fakes of the host for tests: a machine with scripted keys on a fake
// clock and a port that records every write, and a door context wired to
// them.

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "data/node_directory.h"
#include "door/door_context.h"
#include "door/terminal_channel.h"
#include "terminal/caller_line.h"
#include "terminal/console_screen.h"
#include "terminal/host.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria::testing {

// The fake clock also keeps when scripted input arrives, from any side, so
// a wait can move the clock on to the next arrival.
class FakeClock : public Clock {
 public:
  double MonotonicSeconds() override { return now; }
  std::string Today() override;

  void NoteArrival(double arrival) { arrivals_.insert(arrival); }
  // The first arrival still to come, if any.
  std::optional<double> NextArrival() const;

  double now = 1000.0;
  std::string today = "06-15-2026";
  bool todayFails = false;

 private:
  std::multiset<double> arrivals_;
};

// Keys that arrive at given moments of the fake clock.
struct TimedInput {
  double arrival;
  std::string bytes;
};

// The operator's keyboard: keys typed ahead of time, each given from its
// arrival on.
class FakeKeyboard {
 public:
  explicit FakeKeyboard(FakeClock& clock) : clock_(clock) {}

  // One key (one or two bytes), available from `arrival` on.
  void Type(std::string key, double arrival = 0.0);

  std::string PollKey();

  // The operator's terminal goes away: no more keys to wait for, though
  // those already typed are still read.
  void HangUp() { hungUp_ = true; }
  bool hungUp() const { return hungUp_; }

  std::size_t pending() const { return keys_.size(); }

 private:
  FakeClock& clock_;
  bool hungUp_ = false;
  std::deque<TimedInput> keys_;
};

class FakePort : public CallerLine {
 public:
  explicit FakePort(FakeClock& clock) : clock_(clock) {}

  // Bytes the caller sends, available from `arrival` on.
  void Receive(const std::string& bytes, double arrival = 0.0);

  void Write(std::string_view bytes) override;
  std::optional<unsigned char> ReadByte() override;
  std::string name() const override;

  std::optional<double> nextArrival() const;

  // All writes joined: the caller's byte stream.
  std::string stream() const;

  std::vector<std::string> writes;
  // An ending signal that breaks off every write, as it does a write stalled
  // on a line that takes no bytes.
  std::optional<int> writeInterruptedBy;
  // The other end has gone: every write fails as a hang-up, and what was
  // received before can still be read.
  bool hungUp = false;

 private:
  FakeClock& clock_;
  std::deque<TimedInput> incoming_;
};

// Moves the fake clock on to the next arrival, or by the whole timeout.
// Input that arrived on a side the door does not watch is left where it is.
class FakeWaiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}

  WaitOutcome WaitForInput(double timeoutSeconds);

  // What ends the next waits at once, before any input: a signal, a hang-up.
  std::deque<WaitOutcome> interruptions;

 private:
  FakeClock& clock_;
};

// Paints nothing. With `keepFrames` it keeps a copy of every frame shown,
// that is one before each key wait and the last screen; `onShow` runs at
// each show, for what another node does while the caller types.
struct FakeView {
  void Show(const ConsoleScreen& screen);
  bool keepFrames = false;
  std::vector<ConsoleScreen> frames;
  std::function<void()> onShow;
  int resizes = 0;
};

// What reached the caller's line over a whole run, kept when the door
// closes the port.
struct RecordedLine {
  std::vector<ConnectionRequest> opened;  // one per open
  // What the board left open was closed, all but this; once per run.
  std::vector<std::optional<ConnectionRequest>> keptOpen;
  std::vector<CallerTerminal> terminals;  // what the door told the machine of the terminal
  std::vector<std::string> writes;        // one per SendRemote
  bool closed = false;

  std::string stream() const;
};

// A fake port that hands its writes over to a RecordedLine when it closes.
class KeptPort : public FakePort {
 public:
  KeptPort(FakeClock& clock, RecordedLine& line) : FakePort(clock), line_(line) {}
  ~KeptPort() override;

 private:
  RecordedLine& line_;
};

// The machine on a fake clock: a scripted keyboard, a view that keeps
// frames, a waiter that moves the clock on, and a KeptPort for any request
// to open the caller's line. The caller types `callerTypes`, all of it
// `typedAfter` seconds after the open; `onOpen` may script the port further.
// With `failure` set, every open fails with that report (a refusal of the
// board with `failureIsUnavailable`).
class FakeMachine : public Machine {
 public:
  explicit FakeMachine(FakeClock& clock);

  std::string PollKey() override;
  bool KeyboardAttached() const override;

  void CloseWhatTheBoardLeftOpen(const std::optional<ConnectionRequest>& caller) override;
  // As the real machine, the open line is made for the terminal too: the
  // port then records what that terminal gets.
  void UseCallerTerminal(CallerTerminal terminal) override;
  void OpenCaller(const ConnectionRequest& request) override;
  void CloseCaller() override;
  void WriteToCaller(std::string_view bytes) override;
  std::optional<unsigned char> ReadFromCaller() override;
  std::string CallerName() const override;
  CallerTerminalHints CallerHints() const override;

  WaitOutcome WaitForInput(bool, double timeoutSeconds) override;

  void ShowConsole(const ConsoleScreen& screen) override;
  void ConsoleResized() override;

  // The caller's line while it is open; null otherwise.
  FakePort* port() const { return port_; }

  FakeKeyboard keyboard;
  bool hasKeyboard = true;  // false: the operator has no keyboard
  FakeWaiter waiter;
  FakeView view;
  RecordedLine line;
  std::string callerTypes;
  double typedAfter = 0.0;
  std::function<void(FakePort&)> onOpen;
  std::optional<std::string> failure;
  bool failureIsUnavailable = false;  // the failure is a board's refusal
  CallerTerminalHints hints;          // what the connection tells of the terminal

 private:
  CallerLine& Line();

  FakeClock& clock_;
  CallerTerminal terminal_ = CallerTerminal::cp437;
  KeptPort* port_ = nullptr;  // owned by wrapped_
  std::unique_ptr<CallerTerminalLine> wrapped_;
};

// Keeps every line noted for the board's log.
class FakeLog : public ErrorLog {
 public:
  void Note(const std::string& line) override;
  std::vector<std::string> lines;
};

// A channel wired to a fake machine, with the caller on a fake port (or
// local mode), and a door context over a node directory the test chooses.
class FakeDoor {
 public:
  explicit FakeDoor(std::filesystem::path directory, bool localMode = false);
  ~FakeDoor();

  // Bytes from the caller's side, one key each.
  void CallerTypes(const std::string& text, double arrival = 0.0);

  FakeClock clock;
  std::vector<std::string> fileNotices;  // what the door told of its files
  NodeDirectory files;
  ConsoleScreen console;
  FakeMachine machine;
  FakeKeyboard& keyboard = machine.keyboard;
  FakeWaiter& waiter = machine.waiter;
  FakeView& view = machine.view;
  FakeLog log;
  TerminalChannel channel;
  DoorContext context;
  FakePort* port = nullptr;        // null in local mode
  FakePort* unusedPort = nullptr;  // the port a local logon must leave alone
};

}  // namespace zelphoria::testing
