#include "platform/resize_signal.h"

#include <sys/signalfd.h>
#include <unistd.h>

namespace zelphoria {

namespace {

sigset_t Resizes() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGWINCH);
  return signals;
}

}  // namespace

ResizeSignal::ResizeSignal() {
  const sigset_t signals = Resizes();
  sigprocmask(SIG_BLOCK, &signals, &previousMask_);
  signalFd_.Reset(signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signalFd_.valid()) sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

ResizeSignal::~ResizeSignal() {
  if (!signalFd_.valid()) return;
  Take();
  signalFd_.Reset();
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

bool ResizeSignal::Take() const {
  bool resized = false;
  signalfd_siginfo info{};
  while (signalFd_.valid() &&
         read(signalFd_.get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    resized = true;
  }
  return resized;
}

}  // namespace zelphoria
