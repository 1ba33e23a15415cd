#include "platform/stream_line.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/door_error.h"
#include "platform/room_to_write.h"

namespace zelphoria {

namespace {

// The errors with which the other end went away.
bool IsHangUp(int error) { return error == EPIPE || error == ECONNRESET || error == ENOTCONN; }

int NonBlocking(int fd, const std::string& name) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) throw SystemError("open the caller's connection", name, errno);
  // Non-blocking, so a read never waits and a write waits only as long as
  // the door allows.
  if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    throw SystemError("open the caller's connection", name, errno);
  }
  return flags;
}

}  // namespace

PosixStreamLine::PosixStreamLine(int readFd, int writeFd, std::string name,
                                 const EndingSignals* signals, double stallLimit)
    : readFd_(readFd),
      writeFd_(writeFd),
      name_(std::move(name)),
      signals_(signals),
      stallLimit_(stallLimit),
      received_(IsHangUp) {
  readFlags_ = NonBlocking(readFd_, name_);
  struct stat status {};
  writesToSocket_ = fstat(writeFd_, &status) == 0 && S_ISSOCK(status.st_mode);
  try {
    writeFlags_ = NonBlocking(writeFd_, name_);
  } catch (...) {
    fcntl(readFd_, F_SETFL, readFlags_);
    throw;
  }
}

PosixStreamLine::PosixStreamLine(UniqueFd socket, std::string name, const EndingSignals* signals,
                                 double stallLimit)
    : PosixStreamLine(socket.get(), socket.get(), std::move(name), signals, stallLimit) {
  owned_ = std::move(socket);
}

PosixStreamLine::~PosixStreamLine() {
  if (urgentInline_) {
    setsockopt(readFd_, SOL_SOCKET, SO_OOBINLINE, &*urgentInline_, sizeof *urgentInline_);
  }
  // The write side goes first: when one descriptor serves both ways, writeFlags_ was taken after
  // O_NONBLOCK was set, and only readFlags_, restored last, holds the original mode.
  fcntl(writeFd_, F_SETFL, writeFlags_);
  fcntl(readFd_, F_SETFL, readFlags_);
}

void PosixStreamLine::KeepUrgentDataInline() {
  int setting = 0;
  socklen_t size = sizeof setting;
  // A second call must not overwrite the saved setting. On a pipe getsockopt fails, and the call
  // ends here.
  if (urgentInline_ || getsockopt(readFd_, SOL_SOCKET, SO_OOBINLINE, &setting, &size) != 0) {
    return;
  }
  const int on = 1;
  if (setting == 0 && setsockopt(readFd_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on) == 0) {
    urgentInline_ = setting;
  }
}

void PosixStreamLine::Fail(const std::string& operation, const std::string& reason) const {
  FailOnLine(operation, name_, reason);
}

void PosixStreamLine::AwaitRoom() const {
  if (const std::string reason = AwaitRoomToWrite(writeFd_, signals_, stallLimit_);
      !reason.empty()) {
    Fail("write to the caller's line", reason);
  }
}

void PosixStreamLine::Write(std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // On a socket a closed peer is EPIPE, never SIGPIPE.
    const ssize_t count =
        writesToSocket_
            ? ::send(writeFd_, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL)
            : ::write(writeFd_, bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      AwaitRoom();
    } else if (count < 0 && errno != EINTR) {
      Fail("write to the caller's line", LineFailureReason(errno, IsHangUp));
    }
  }
}

std::optional<unsigned char> PosixStreamLine::ReadByte() {
  return received_.ReadByte(readFd_, name_);
}

}  // namespace zelphoria
