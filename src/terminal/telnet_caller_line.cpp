#include "terminal/telnet_caller_line.h"

#include <utility>

#include "base/door_error.h"

namespace zelphoria {

namespace {

// Bytes taken from the line per decode; the rest wait for the next read.
constexpr std::size_t readChunk = 1024;

}  // namespace

TelnetCallerLine::TelnetCallerLine(std::unique_ptr<CallerLine> line, bool askTerminal)
    : line_(std::move(line)), decoder_(askTerminal) {
  line_->Write(TelnetOpening(askTerminal));
}

void TelnetCallerLine::Write(std::string_view bytes) { line_->Write(TelnetEncode(bytes)); }

std::optional<unsigned char> TelnetCallerLine::ReadByte() {
  while (nextKey_ == keys_.size()) {
    std::string received;
    while (received.size() < readChunk) {
      std::optional<unsigned char> byte;
      try {
        byte = line_->ReadByte();
      } catch (const LineHungUp&) {
        // The bytes that came before the hang-up are decoded first; the
        // next read finds it again.
        if (received.empty()) throw;
      }
      if (!byte) break;
      received.push_back(static_cast<char>(*byte));
    }
    if (received.empty()) return std::nullopt;
    TelnetReceived taken = decoder_.Take(received);
    if (!taken.replies.empty()) line_->Write(taken.replies);
    keys_ = std::move(taken.keys);
    nextKey_ = 0;
  }
  return static_cast<unsigned char>(keys_[nextKey_++]);
}

}  // namespace zelphoria
