#include "fake_host.h"

namespace zelphoria::testing {

std::string FakeClock::Today() {
  if (todayFails) throw std::runtime_error("the clock has no date");
  return today;
}

std::optional<double> FakeClock::NextArrival() const {
  const auto next = arrivals_.upper_bound(now);
  if (next == arrivals_.end()) return std::nullopt;
  return *next;
}

void FakeKeyboard::Type(std::string key, double arrival) {
  clock_.NoteArrival(arrival);
  keys_.push_back({arrival, std::move(key)});
}

std::string FakeKeyboard::PollKey() {
  if (keys_.empty() || keys_.front().arrival > clock_.now) return {};
  std::string key = std::move(keys_.front().bytes);
  keys_.pop_front();
  return key;
}

void FakePort::Receive(const std::string& bytes, double arrival) {
  clock_.NoteArrival(arrival);
  for (const char byte : bytes) incoming_.push_back({arrival, std::string(1, byte)});
}

void FakePort::Write(std::string_view bytes) {
  if (writeInterruptedBy) throw LineWriteInterrupted{*writeInterruptedBy};
  if (hungUp) throw LineHungUp("write to the caller's line COM1 (fake line): the line hung up");
  writes.emplace_back(bytes);
}

std::optional<unsigned char> FakePort::ReadByte() {
  if (incoming_.empty() || incoming_.front().arrival > clock_.now) return std::nullopt;
  const auto byte = static_cast<unsigned char>(incoming_.front().bytes[0]);
  incoming_.pop_front();
  return byte;
}

std::string FakePort::name() const { return "COM1 (fake line)"; }

std::optional<double> FakePort::nextArrival() const {
  if (incoming_.empty()) return std::nullopt;
  return incoming_.front().arrival;
}

namespace {

std::string Joined(const std::vector<std::string>& writes) {
  std::string all;
  for (const auto& write : writes) all += write;
  return all;
}

}  // namespace

std::string FakePort::stream() const { return Joined(writes); }

WaitOutcome FakeWaiter::WaitForInput(double timeoutSeconds) {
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

void FakeView::Show(const ConsoleScreen& screen) {
  if (keepFrames) frames.push_back(screen);
  if (onShow) onShow();
}

std::string RecordedLine::stream() const { return Joined(writes); }

KeptPort::~KeptPort() {
  line_.writes = writes;
  line_.closed = true;
}

FakeMachine::FakeMachine(FakeClock& clock) : keyboard(clock), waiter(clock), clock_(clock) {}

std::string FakeMachine::PollKey() { return hasKeyboard ? keyboard.PollKey() : std::string(); }
bool FakeMachine::KeyboardAttached() const { return hasKeyboard && !keyboard.hungUp(); }

void FakeMachine::CloseWhatTheBoardLeftOpen(const std::optional<ConnectionRequest>& caller) {
  line.keptOpen.push_back(caller);
}

void FakeMachine::UseCallerTerminal(CallerTerminal terminal) {
  line.terminals.push_back(terminal);
  terminal_ = terminal;
  if (wrapped_) wrapped_->Use(terminal);
}

void FakeMachine::OpenCaller(const ConnectionRequest& request) {
  line.opened.push_back(request);
  if (failure && failureIsUnavailable) throw ConnectionUnavailable(*failure);
  if (failure) throw DoorError(*failure);
  auto port = std::make_unique<KeptPort>(clock_, line);
  port_ = port.get();
  wrapped_ = std::make_unique<CallerTerminalLine>(std::move(port), terminal_);
  port_->Receive(callerTypes, clock_.now + typedAfter);
  if (onOpen) onOpen(*port_);
}

void FakeMachine::CloseCaller() {
  wrapped_.reset();
  port_ = nullptr;
}

void FakeMachine::WriteToCaller(std::string_view bytes) { Line().Write(bytes); }
std::optional<unsigned char> FakeMachine::ReadFromCaller() { return Line().ReadByte(); }
std::string FakeMachine::CallerName() const { return port_ ? port_->name() : std::string(); }
CallerTerminalHints FakeMachine::CallerHints() const { return hints; }

WaitOutcome FakeMachine::WaitForInput(bool, double timeoutSeconds) {
  return waiter.WaitForInput(timeoutSeconds);
}

void FakeMachine::ShowConsole(const ConsoleScreen& screen) { view.Show(screen); }
void FakeMachine::ConsoleResized() { ++view.resizes; }

CallerLine& FakeMachine::Line() {
  if (!wrapped_) throw std::logic_error("the door used the caller's line before it opened one");
  return *wrapped_;
}

void FakeLog::Note(const std::string& line) { lines.push_back(line); }

FakeDoor::FakeDoor(std::filesystem::path directory, bool localMode)
    : files(std::move(directory), [this](const std::string& text) { fileNotices.push_back(text); }),
      machine(clock),
      channel(console, machine, clock, &log),
      context{LanguageTable{}, CategoryTable{}, AdStore{}, DropInfo{}, channel, files, clock, {}} {
  context.drop.localMode = localMode;
  // A local logon still gets a port, so that tests can see nothing reaches it.
  channel.AttachCaller(localMode, SerialLineRequest{}, localMode ? "COM0" : "COM1");
  (localMode ? unusedPort : port) = machine.port();
}

FakeDoor::~FakeDoor() = default;

void FakeDoor::CallerTypes(const std::string& text, double arrival) {
  port->Receive(text, arrival);
}

}  // namespace zelphoria::testing
