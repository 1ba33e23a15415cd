#pragma once
// The caller on plain descriptors the board handed down: a pair of pipes,
// a socket, or whatever else standard input and output are. There are no
// terminal modes to set; a key is a byte as it comes.

#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "platform/buffered_line_reader.h"
#include "platform/ending_signals.h"
#include "terminal/caller_line.h"

namespace zelphoria {

class PosixStreamLine : public CallerLine {
 public:
  // How long the connection may take no byte at all before a write fails,
  // as for a serial line.
  static constexpr double stallSeconds = 30.0;

  // Reads from `readFd` and writes to `writeFd` (the same descriptor for
  // a socket), which stay open: they are the board's. Throws DoorError
  // naming the connection when a descriptor is not open. A write that waits
  // watches `signals` (when given) too.
  PosixStreamLine(int readFd, int writeFd, std::string name, const EndingSignals* signals = nullptr,
                  double stallLimit = stallSeconds);
  // On a connection the door made itself, which it closes when it goes.
  PosixStreamLine(UniqueFd socket, std::string name, const EndingSignals* signals = nullptr,
                  double stallLimit = stallSeconds);
  // Gives the descriptors back in the blocking mode they had.
  ~PosixStreamLine() override;
  PosixStreamLine(const PosixStreamLine&) = delete;
  PosixStreamLine& operator=(const PosixStreamLine&) = delete;

  // Throws LineWriteInterrupted when an ending signal comes while the write
  // waits for the connection.
  void Write(std::string_view bytes) override;
  std::optional<unsigned char> ReadByte() override;
  std::string name() const override { return name_; }
  int descriptor() const { return readFd_; }

  // For telnet on a socket: TCP urgent data stays in the stream, where a
  // client's Synch puts the IAC before its data mark. Given back as it was
  // at the end; nothing changes on what is no socket.
  void KeepUrgentDataInline();

 private:
  void AwaitRoom() const;
  [[noreturn]] void Fail(const std::string& operation, const std::string& reason) const;

  int readFd_;
  int writeFd_;
  std::string name_;
  const EndingSignals* signals_;
  double stallLimit_;
  int readFlags_ = 0;  // the descriptors' status flags before the door set them
  int writeFlags_ = 0;
  bool writesToSocket_ = false;
  UniqueFd owned_;                   // closed after the modes are given back
  std::optional<int> urgentInline_;  // the socket's own setting, once the door changed it
  BufferedLineReader received_;
};

}  // namespace zelphoria
