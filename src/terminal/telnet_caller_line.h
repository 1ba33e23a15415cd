#pragma once
// The caller's line on a raw telnet socket: the door speaks telnet on it.
// Under the UTF-8 profile this line is the inner one, so the door's bytes
// are translated first and encoded last, and the caller's are decoded
// here first.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/caller_line.h"
#include "terminal/telnet.h"

namespace zelphoria {

class TelnetCallerLine : public CallerLine {
 public:
  // Sends the opening offer at once; `askTerminal` asks for the terminal's
  // type and window size in it.
  explicit TelnetCallerLine(std::unique_ptr<CallerLine> line, bool askTerminal = false);

  // One write of the encoded bytes.
  void Write(std::string_view bytes) override;
  // Every byte waiting on the line goes through the decoder, whose replies
  // go out as they are; the keys come one at a time.
  std::optional<unsigned char> ReadByte() override;
  std::string name() const override { return line_->name(); }
  CallerTerminalHints hints() const override { return decoder_.hints(); }

 private:
  std::unique_ptr<CallerLine> line_;
  TelnetDecoder decoder_;
  std::string keys_;  // decoded, not yet read
  std::size_t nextKey_ = 0;
};

}  // namespace zelphoria
