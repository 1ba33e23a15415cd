/*
 * Paints the newest queued frame once earlier bytes are sent.
 */
#include "terminal/newest_frame.h"

#include <utility>

namespace zelphoria {

std::string_view NewestFrame::Unsent() {
  if (sent_ == bytes_.size() && newest_) {
    bytes_ = paint_(Painted(), *newest_);
    sent_ = 0;
    painted_ = std::move(newest_);
    // A moved-from optional stays engaged without this.
    newest_.reset();
  }
  return std::string_view(bytes_).substr(sent_);
}

}  // namespace zelphoria
