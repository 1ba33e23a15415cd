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

#include "data/node_directory.h"
#include "door/door_context.h"
#include "door/terminal_channel.h"
#include "terminal/caller_line.h"
#include "terminal/console_screen.h"
#include "terminal/host.h"
#include "terminal/utf8_caller_line.h"
#include "text/door_error.h"

namespace zelphoria::testing {

// The fake clock also keeps when scripted input arrives, from any side, so
// a wait can move the clock on to the next arrival.
class FakeClock : public Clock {
 public:
  double MonotonicSeconds() override { return now; }
  std::string Today() override {
    if (todayFails) throw std::runtime_error("the clock has no date");
    return today;
  }

  void NoteArrival(double arrival) { arrivals_.insert(arrival); }
  // The first arrival still to come, if any.
  std::optional<double> NextArrival() const {
    const auto next = arrivals_.upper_bound(now);
    if (next == arrivals_.end()) return std::nullopt;
    return *next;
  }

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
  void Type(std::string key, double arrival = 0.0) {
    clock_.NoteArrival(arrival);
    keys_.push_back({arrival, std::move(key)});
  }

  std::string PollKey() {
    if (keys_.empty() || keys_.front().arrival > clock_.now) return {};
    std::string key = std::move(keys_.front().bytes);
    keys_.pop_front();
    return key;
  }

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
  void Receive(const std::string& bytes, double arrival = 0.0) {
    clock_.NoteArrival(arrival);
    for (const char byte : bytes) incoming_.push_back({arrival, std::string(1, byte)});
  }

  void Write(std::string_view bytes) override {
    if (writeInterruptedBy) throw LineWriteInterrupted{*writeInterruptedBy};
    if (hungUp) throw LineHungUp("write to the caller's line COM1 (fake line): the line hung up");
    writes.emplace_back(bytes);
  }
  std::optional<unsigned char> ReadByte() override {
    if (incoming_.empty() || incoming_.front().arrival > clock_.now) return std::nullopt;
    const auto byte = static_cast<unsigned char>(incoming_.front().bytes[0]);
    incoming_.pop_front();
    return byte;
  }
  std::string name() const override { return "COM1 (fake line)"; }

  std::optional<double> nextArrival() const {
    if (incoming_.empty()) return std::nullopt;
    return incoming_.front().arrival;
  }

  // All writes joined: the caller's byte stream.
  std::string stream() const {
    std::string all;
    for (const auto& write : writes) all += write;
    return all;
  }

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

  WaitOutcome WaitForInput(double timeoutSeconds) {
    if (!interruptions.empty()) {
      const WaitOutcome interruption = interruptions.front();
      interruptions.pop_front();
      return interruption;
    }
    const std::optional<double> arrival = clock_.NextArrival();
    const std::optional<double> timeout =
        timeoutSeconds >= 0 ? std::optional<double>(clock_.now + timeoutSeconds) : std::nullopt;
    if (!arrival && !timeout) {
      throw std::logic_error("the door would wait for ever: no input is scripted");
    }
    if (arrival && (!timeout || *arrival <= *timeout)) {
      clock_.now = *arrival;
      return WaitOutcome::InputReady();
    }
    clock_.now = *timeout;
    return WaitOutcome::TimedOut();
  }

  // What ends the next waits at once, before any input: a signal, a hang-up.
  std::deque<WaitOutcome> interruptions;

 private:
  FakeClock& clock_;
};

// Paints nothing. With `keepFrames` it keeps a copy of every frame shown,
// that is one before each key wait and the last screen; `onShow` runs at
// each show, for what another node does while the caller types.
struct FakeView {
  void Show(const ConsoleScreen& screen) {
    if (keepFrames) frames.push_back(screen);
    if (onShow) onShow();
  }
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

  std::string stream() const {
    std::string all;
    for (const auto& write : writes) all += write;
    return all;
  }
};

// A fake port that hands its writes over to a RecordedLine when it closes.
class KeptPort : public FakePort {
 public:
  KeptPort(FakeClock& clock, RecordedLine& line) : FakePort(clock), line_(line) {}
  ~KeptPort() override {
    line_.writes = writes;
    line_.closed = true;
  }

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
  explicit FakeMachine(FakeClock& clock) : keyboard(clock), waiter(clock), clock_(clock) {}

  std::string PollKey() override { return hasKeyboard ? keyboard.PollKey() : std::string(); }
  bool KeyboardAttached() const override { return hasKeyboard && !keyboard.hungUp(); }

  void CloseWhatTheBoardLeftOpen(const std::optional<ConnectionRequest>& caller) override {
    line.keptOpen.push_back(caller);
  }
  // As the real machine, the open line is made for the terminal too: the
  // port then records what that terminal gets.
  void UseCallerTerminal(CallerTerminal terminal) override {
    line.terminals.push_back(terminal);
    terminal_ = terminal;
    if (wrapped_) wrapped_->Use(terminal);
  }
  void OpenCaller(const ConnectionRequest& request) override {
    line.opened.push_back(request);
    if (failure && failureIsUnavailable) throw ConnectionUnavailable(*failure);
    if (failure) throw DoorError(*failure);
    auto port = std::make_unique<KeptPort>(clock_, line);
    port_ = port.get();
    wrapped_ = std::make_unique<CallerTerminalLine>(std::move(port), terminal_);
    port_->Receive(callerTypes, clock_.now + typedAfter);
    if (onOpen) onOpen(*port_);
  }
  void CloseCaller() override {
    wrapped_.reset();
    port_ = nullptr;
  }
  void WriteToCaller(std::string_view bytes) override { Line().Write(bytes); }
  std::optional<unsigned char> ReadFromCaller() override { return Line().ReadByte(); }
  std::string CallerName() const override { return port_ ? port_->name() : std::string(); }
  CallerTerminalHints CallerHints() const override { return hints; }

  WaitOutcome WaitForInput(bool, double timeoutSeconds) override {
    return waiter.WaitForInput(timeoutSeconds);
  }

  void ShowConsole(const ConsoleScreen& screen) override { view.Show(screen); }
  void ConsoleResized() override { ++view.resizes; }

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
  CallerLine& Line() {
    if (!wrapped_) throw std::logic_error("the door used the caller's line before it opened one");
    return *wrapped_;
  }

  FakeClock& clock_;
  CallerTerminal terminal_ = CallerTerminal::cp437;
  KeptPort* port_ = nullptr;  // owned by wrapped_
  std::unique_ptr<CallerTerminalLine> wrapped_;
};

// Keeps every line noted for the board's log.
class FakeLog : public ErrorLog {
 public:
  void Note(const std::string& line) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// A channel wired to a fake machine, with the caller on a fake port (or
// local mode), and a door context over a node directory the test chooses.
class FakeDoor {
 public:
  explicit FakeDoor(std::filesystem::path directory, bool localMode = false)
      : files(std::move(directory),
              [this](const std::string& text) { fileNotices.push_back(text); }),
        machine(clock),
        channel(console, machine, clock, &log),
        context{LanguageTable{}, CategoryTable{}, AdStore{}, DropInfo{},
                channel,         files,           clock,     {}} {
    context.drop.localMode = localMode;
    // A local logon still gets a port, so that tests can see nothing reaches it.
    channel.AttachCaller(localMode, SerialLineRequest{}, localMode ? "COM0" : "COM1");
    (localMode ? unusedPort : port) = machine.port();
  }

  // Bytes from the caller's side, one key each.
  void CallerTypes(const std::string& text, double arrival = 0.0) { port->Receive(text, arrival); }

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
