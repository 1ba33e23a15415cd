#include "platform/posix_machine.h"

#include <unistd.h>

#include <utility>
#include <variant>

#include "base/door_error.h"
#include "platform/standard_error_log.h"
#include "platform/terminfo.h"

namespace zelphoria {

namespace {

TerminalCapabilities ConsoleCapabilities(const HostSettings& settings, bool callerOnOwnTerminal) {
  if (callerOnOwnTerminal) return {};
  return OperatorTerminal(settings.terminalType, settings.colorDepth);
}

// The ports' devices given as descriptors the door was started with.
std::vector<int> PortsNamedByDescriptor(const HostSettings& settings) {
  std::vector<int> named;
  for (const int port : {1, 2}) {
    if (const auto descriptor = DescriptorNamedBy(settings.PortDevice(port))) {
      named.push_back(*descriptor);
    }
  }
  return named;
}

}  // namespace

PosixMachine::PosixMachine(const HostSettings& settings, bool callerOnOwnTerminal,
                           InheritedDescriptors inherited,
                           std::function<void()> standardErrorIsTheCallers)
    : view_(callerOnOwnTerminal ? -1 : STDOUT_FILENO,
            ConsoleCapabilities(settings, callerOnOwnTerminal)),
      waiter_(signals_, callerOnOwnTerminal ? nullptr : &resizes_, &view_),
      keyboard_(callerOnOwnTerminal ? nullptr : TerminalKeyboard::Open(STDIN_FILENO)),
      ports_(settings, &signals_),
      inherited_(std::move(inherited)),
      portsNamedByDescriptor_(PortsNamedByDescriptor(settings)),
      standardErrorIsTheCallers_(std::move(standardErrorIsTheCallers)) {}

// The line must close before the keyboard goes. A port on the same terminal puts back the modes it
// found, possibly the keyboard's raw ones, and the keyboard then restores the original ones.
PosixMachine::~PosixMachine() { CloseCaller(); }

std::string PosixMachine::PollKey() {
  return keyboard_ && !callerOnStandardStreams_ ? keyboard_->PollKey() : std::string();
}

bool PosixMachine::KeyboardAttached() const {
  return keyboard_ && keyboard_->descriptor() >= 0 && !callerOnStandardStreams_;
}

void PosixMachine::CloseWhatTheBoardLeftOpen(const std::optional<ConnectionRequest>& caller) {
  std::vector<int> keep = portsNamedByDescriptor_;
  if (caller) {
    if (const auto* socket = std::get_if<SocketRequest>(&*caller))
      keep.push_back(socket->descriptor);
  }
  inherited_.CloseAllBut(keep);
}

void PosixMachine::UseCallerTerminal(CallerTerminal terminal) {
  ports_.UseCallerTerminal(terminal);
  if (caller_.terminal != nullptr) caller_.terminal->Use(terminal);
}

void PosixMachine::OpenCaller(const ConnectionRequest& request) {
  CloseCaller();
  // A drop file may hand the caller over on standard input and output
  // without --stdio: from here on they are the caller's alone.
  if (std::holds_alternative<StandardStreamsRequest>(request)) callerOnStandardStreams_ = true;
  caller_ = ports_.Open(request);
  const bool errorsOnTheLine = callerOnStandardStreams_
                                   ? StandardErrorIsOneOf({STDIN_FILENO, STDOUT_FILENO})
                                   : StandardErrorIsOneOf({caller_.descriptor});
  if (errorsOnTheLine && standardErrorIsTheCallers_) standardErrorIsTheCallers_();
}

void PosixMachine::CloseCaller() { caller_ = OpenedLine{}; }

void PosixMachine::WriteToCaller(std::string_view bytes) {
  if (!caller_.line) throw DoorError("write to the caller: no line is open");
  caller_.line->Write(bytes);
}

std::optional<unsigned char> PosixMachine::ReadFromCaller() {
  return caller_.line ? caller_.line->ReadByte() : std::nullopt;
}

std::string PosixMachine::CallerName() const {
  return caller_.line ? caller_.line->name() : std::string();
}

CallerTerminalHints PosixMachine::CallerHints() const {
  return caller_.line ? caller_.line->hints() : CallerTerminalHints{};
}

WaitOutcome PosixMachine::WaitForInput(bool watchCaller, double timeoutSeconds) {
  // A descriptor of -1 leaves that source out of the wait.
  const int keyboardFd = keyboard_ && !callerOnStandardStreams_ ? keyboard_->descriptor() : -1;
  const int lineFd = watchCaller && caller_.line ? caller_.descriptor : -1;
  return waiter_.WaitForInput(keyboardFd, lineFd, timeoutSeconds);
}

void PosixMachine::ShowConsole(const ConsoleScreen& screen) {
  if (!callerOnStandardStreams_) view_.Show(screen);
}

void PosixMachine::ConsoleResized() {
  if (!callerOnStandardStreams_) view_.Resized();
}

}  // namespace zelphoria
