#pragma once
// Enter is one key however the caller's terminal sends it: a telnet client
// sends CR NUL, some terminals CR LF. The NUL or LF right after a CR belongs
// to that Enter and is no key, so a prompt that waits for any key is not
// answered by the second half of the Enter that led to it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "terminal/caller_line.h"

namespace zelphoria {

// Fed the caller's bytes one at a time, in order; the pair holds across
// reads.
class EnterPairs {
 public:
  // Whether `byte` is a key: false for the NUL or LF right after a CR.
  bool IsKey(unsigned char byte);

 private:
  bool afterCr_ = false;  // the last byte was CR
};

// Wraps the caller's line: the second byte of every CR NUL and CR LF is
// dropped, the door's bytes go out as they are.
class EnterKeyCallerLine : public CallerLine {
 public:
  explicit EnterKeyCallerLine(std::unique_ptr<CallerLine> line) : line_(std::move(line)) {}

  void Write(std::string_view bytes) override { line_->Write(bytes); }
  std::optional<unsigned char> ReadByte() override;
  std::string name() const override { return line_->name(); }

 private:
  std::unique_ptr<CallerLine> line_;
  EnterPairs enter_;
};

}  // namespace zelphoria
