#pragma once
// The caller's serial line on Linux: a tty device, raw, 8N1, with DTR kept
// raised when it is closed so the modem keeps the call.

#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/unique_fd.h"
#include "platform/buffered_line_reader.h"
#include "platform/ending_signals.h"
#include "terminal/caller_line.h"
#include "terminal/connection_request.h"

namespace zelphoria {

// The modem control lines of a tty, read with TIOCMGET and raised with
// TIOCMBIS, and the bytes still waiting to go out on it (TIOCOUTQ). Tests
// put a modem of their own behind a pseudo-terminal, which has no such
// lines and sends every byte at once.
class ModemControl {
 public:
  virtual ~ModemControl() = default;
  // The TIOCM_ bits, or nullopt when the device reports no modem lines.
  virtual std::optional<int> Lines(int fd) const;
  // Raises the TIOCM_ bits `lines`; false with errno set when it cannot.
  virtual bool Raise(int fd, int lines) const;
  // The bytes written but not yet sent, or nullopt when the device cannot tell.
  virtual std::optional<int> Unsent(int fd) const;
};

class PosixSerialPort : public CallerLine {
 public:
  // How long the modem may hold back clear-to-send and data-set-ready.
  static constexpr double handshakeSeconds = 1.0;
  // How long a line may take no byte at all before the write fails.
  static constexpr double stallSeconds = 30.0;

  // Opens and sets up `device` as the line `request` names; throws
  // DoorError naming it and the reason, a speed termios has no code for
  // among them. A write that waits for the line watches `signals` (when
  // given) too. `stallLimit` replaces stallSeconds, for tests.
  PosixSerialPort(const SerialLineRequest& request, const std::string& device,
                  std::unique_ptr<ModemControl> modem = std::make_unique<ModemControl>(),
                  const EndingSignals* signals = nullptr, double stallLimit = stallSeconds);
  // Gives the line back in the modes it had when it was opened, once what
  // was sent has gone out, and closes it; DTR stays raised unless the
  // request lets it drop. What a stalled line never took is discarded
  // instead of waited for.
  ~PosixSerialPort() override;
  PosixSerialPort(const PosixSerialPort&) = delete;
  PosixSerialPort& operator=(const PosixSerialPort&) = delete;

  // Throws LineWriteInterrupted when an ending signal comes while the write
  // waits for the line.
  void Write(std::string_view bytes) override;
  std::optional<unsigned char> ReadByte() override;
  // The descriptor to wait on for bytes from the caller.
  int descriptor() const { return fd_.get(); }

  // "COM1 (/dev/ttyS0)", for error reports.
  std::string name() const override { return name_; }

 private:
  void Configure(const SerialLineRequest& request);
  void RestoreModes() const;
  // Waits while the bytes sent are still going out, as long as they keep
  // going.
  void AwaitDrained() const;
  // The modem lines, or nullopt when the device reports none.
  std::optional<int> ModemLines() const;
  // Waits up to one second for CTS and DSR where the device reports them.
  void AwaitHandshake(const std::string& operation) const;
  // Waits until the line takes more bytes, or a signal ends the run.
  void AwaitRoom();
  [[noreturn]] void Fail(const std::string& operation, const std::string& reason) const;

  std::unique_ptr<ModemControl> modem_;
  const EndingSignals* signals_;
  double stallLimit_;
  std::string name_;
  bool keepDtr_;
  UniqueFd fd_;
  std::optional<termios> savedModes_;  // the line's modes before the door set them
  bool hasModemLines_ = false;
  bool stalled_ = false;  // a write waited for the line and did not finish
  BufferedLineReader received_;
};

}  // namespace zelphoria
