#include "pseudo_terminal.h"

namespace zelphoria::testing {

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return;
  }
  char name[128];
  if (ptsname_r(master_, name, sizeof name) != 0) ADD_FAILURE() << "ptsname_r failed";
  slavePath_ = name;
}

void PseudoTerminal::CloseMaster() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

void PseudoTerminal::Send(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t count = write(master_, bytes.data(), bytes.size());
    if (count <= 0) {
      ADD_FAILURE() << "write to the master failed";
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

std::string PseudoTerminal::Receive(std::size_t size, double seconds) const {
  std::string bytes;
  const double deadline = MonotonicNow() + seconds;
  while (bytes.size() < size) {
    const double left = deadline - MonotonicNow();
    if (left <= 0) break;
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
    char buffer[4096];
    const ssize_t count = read(master_, buffer, std::min(sizeof buffer, size - bytes.size()));
    if (count <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  return bytes;
}

HeldOutput::HeldOutput(const PseudoTerminal& terminal)
    : fd_(open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (fd_ < 0 || tcflow(fd_, TCOOFF) != 0) ADD_FAILURE() << "cannot hold the output back";
}

void HeldOutput::Release() {
  if (fd_ < 0) return;
  tcflow(fd_, TCOON);
  close(fd_);
  fd_ = -1;
}

}  // namespace zelphoria::testing
