#pragma once
// The operator's terminal is a mirror and must never hold up the caller.
// When it cannot take the bytes of a frame now, the frames that follow are
// not queued behind them: only the newest is kept, and once the bytes in
// flight have gone, the difference from what the terminal then shows to
// that newest frame is painted. Memory stays one frame and its bytes,
// however long the terminal stalls.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/console_screen.h"

namespace zelphoria {

class NewestFrame {
 public:
  // The bytes that turn a terminal showing `last` (none: a terminal in an
  // unknown state) into one showing `next`.
  using Painter = std::function<std::string(const ConsoleScreen* last, const ConsoleScreen& next)>;

  explicit NewestFrame(Painter paint) : paint_(std::move(paint)) {}

  // `screen` is the frame to show next, in place of any not yet begun.
  void Queue(const ConsoleScreen& screen) { newest_ = screen; }
  // The bytes to write now: the rest of those in flight, else the
  // difference to the newest frame. Empty when nothing waits.
  std::string_view Unsent();
  // The terminal took `count` bytes of Unsent().
  void Sent(std::size_t count) { sent_ += count; }
  // What the terminal shows is lost (it was resized): once the bytes in
  // flight have gone, the next frame is painted whole.
  void Forget() { painted_.reset(); }
  // Whether bytes or a frame wait for the terminal.
  bool Pending() const { return sent_ < bytes_.size() || newest_.has_value(); }
  // The frame the terminal shows once the bytes in flight have gone.
  const ConsoleScreen* Painted() const { return painted_ ? &*painted_ : nullptr; }
  // The newest frame, painted or not.
  const ConsoleScreen* Newest() const { return newest_ ? &*newest_ : Painted(); }

 private:
  Painter paint_;
  std::optional<ConsoleScreen> painted_;
  std::optional<ConsoleScreen> newest_;  // none: painted_ is the newest
  std::string bytes_;                    // in flight, from painted_'s predecessor to painted_
  std::size_t sent_ = 0;
};

}  // namespace zelphoria
