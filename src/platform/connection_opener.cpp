#include "platform/connection_opener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <variant>

#include "base/door_error.h"
#include "platform/board_connection.h"
#include "platform/serial_port.h"
#include "terminal/enter_key.h"
#include "terminal/telnet_caller_line.h"

namespace zelphoria {

OpenedLine PosixPortOpener::Open(const ConnectionRequest& request) {
  struct Opener {
    PosixPortOpener& ports;
    OpenedLine operator()(const SerialLineRequest& line) { return ports.OpenSerialLine(line); }
    OpenedLine operator()(const StandardStreamsRequest&) { return ports.OpenStandardStreams(); }
    OpenedLine operator()(const SocketRequest& socket) { return ports.OpenSocket(socket); }
    OpenedLine operator()(const ConnectRequest& board) { return ports.OpenConnection(board); }
  };
  return std::visit(Opener{*this}, request);
}

OpenedLine PosixPortOpener::Wrapped(std::unique_ptr<CallerLine> line, int descriptor) const {
  // Telnet's decoder keeps Enter one key itself.
  if (settings_.telnet) {
    line = std::make_unique<TelnetCallerLine>(std::move(line), settings_.askCallerTerminal);
  } else {
    line = std::make_unique<EnterKeyCallerLine>(std::move(line));
  }
  auto terminal = std::make_unique<CallerTerminalLine>(std::move(line), settings_.callerTerminal,
                                                       settings_.callerKeysUtf8);
  CallerTerminalLine* const wrapper = terminal.get();
  return {std::move(terminal), descriptor, wrapper};
}

OpenedLine PosixPortOpener::WrappedStream(std::unique_ptr<PosixStreamLine> line) const {
  // Where the door speaks telnet on a socket, a client's Synch stays in the
  // stream.
  if (settings_.telnet) line->KeepUrgentDataInline();
  const int descriptor = line->descriptor();
  return Wrapped(std::move(line), descriptor);
}

OpenedLine PosixPortOpener::OpenSerialLine(const SerialLineRequest& line) {
  if (line.portNumber != 1 && line.portNumber != 2) {
    throw DoorError("open the caller's port COM" + std::to_string(line.portNumber) +
                    ": only COM1 and COM2 are supported");
  }
  auto port = std::make_unique<PosixSerialPort>(line, settings_.PortDevice(line.portNumber),
                                                std::make_unique<ModemControl>(), signals_);
  const int descriptor = port->descriptor();
  return Wrapped(std::move(port), descriptor);
}

namespace {

// Whether standard input and output are one and the same terminal.
bool StandardStreamsAreOneTerminal() {
  struct stat in {};
  struct stat out {};
  return isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0 && fstat(STDIN_FILENO, &in) == 0 &&
         fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
}

}  // namespace

OpenedLine PosixPortOpener::OpenStandardStreams() {
  if (StandardStreamsAreOneTerminal()) {
    auto port = std::make_unique<PosixSerialPort>(SerialLineRequest{}, "/dev/stdin",
                                                  std::make_unique<ModemControl>(), signals_);
    const int descriptor = port->descriptor();
    return Wrapped(std::move(port), descriptor);
  }
  return WrappedStream(std::make_unique<PosixStreamLine>(STDIN_FILENO, STDOUT_FILENO,
                                                         "(standard input and output)", signals_));
}

OpenedLine PosixPortOpener::OpenSocket(const SocketRequest& socket) {
  return WrappedStream(std::make_unique<PosixStreamLine>(
      socket.descriptor, socket.descriptor, "(socket " + std::to_string(socket.descriptor) + ")",
      signals_));
}

OpenedLine PosixPortOpener::OpenConnection(const ConnectRequest& board) {
  return WrappedStream(std::make_unique<PosixStreamLine>(
      ConnectToBoard(board, signals_), "(connection to " + BoardAddressText(board) + ")",
      signals_));
}

}  // namespace zelphoria
