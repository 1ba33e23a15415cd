#pragma once
// Opens the caller's connection, whatever the board hands over: a serial
// line or a terminal, pipes, a socket, or a connection to a board that
// listens; and wraps it as the caller's terminal and telnet need.

#include <memory>
#include <utility>

#include "platform/ending_signals.h"
#include "platform/host_settings.h"
#include "platform/stream_line.h"
#include "terminal/caller_line.h"
#include "terminal/connection_request.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria {

// A caller's line just opened, and the descriptor to wait on for it.
// `terminal` is the line's outermost wrapper, kept to change the terminal.
struct OpenedLine {
  std::unique_ptr<CallerLine> line;
  int descriptor = -1;
  CallerTerminalLine* terminal = nullptr;
};

// Opens the connection for the caller's terminal: a UTF-8 terminal gets the
// line through Utf8CallerLine, one without ANSI through PlainTextCallerLine. Only COM1 and COM2
// have devices. Standard input and output that are one terminal are opened as a serial line on it,
// so they are set raw and given back as a pseudo-terminal named in ZELPHORIA_COM1 is.
class PosixPortOpener {
 public:
  // The ports' writes watch `signals` (when given) while they wait.
  explicit PosixPortOpener(HostSettings settings, const EndingSignals* signals = nullptr)
      : settings_(std::move(settings)), signals_(signals) {}
  // Throws DoorError naming the device and the reason when it cannot open.
  OpenedLine Open(const ConnectionRequest& request);
  // The terminal of the lines opened from here on.
  void UseCallerTerminal(CallerTerminal terminal) { settings_.callerTerminal = terminal; }

 private:
  OpenedLine OpenSerialLine(const SerialLineRequest& line);
  OpenedLine OpenStandardStreams();
  OpenedLine OpenSocket(const SocketRequest& socket);
  OpenedLine OpenConnection(const ConnectRequest& board);
  // The line as the settings ask for it: telnet spoken on it (with the
  // terminal's type and size asked for when the door asks the terminal),
  // the caller's character set translated.
  OpenedLine Wrapped(std::unique_ptr<CallerLine> line, int descriptor) const;
  // A plain connection (pipes, a socket) wrapped as Wrapped does.
  OpenedLine WrappedStream(std::unique_ptr<PosixStreamLine> line) const;

  HostSettings settings_;
  const EndingSignals* signals_;
};

}  // namespace zelphoria
