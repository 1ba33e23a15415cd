#include "platform/buffered_line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace zelphoria {

std::optional<unsigned char> BufferedLineReader::ReadByte(int fd, const std::string& name) {
  if (begin_ == end_) {
    const ssize_t count = ::read(fd, received_.data(), received_.size());
    if (count == 0) FailOnLine("read from the caller's line", name, std::string(hungUpReason));
    if (count < 0) {
      const int error = errno;
      if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return std::nullopt;
      FailOnLine("read from the caller's line", name, LineFailureReason(error, hungUp_));
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(count);
  }
  return received_[begin_++];
}

}  // namespace zelphoria
