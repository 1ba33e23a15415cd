#include "platform/ending_signals.h"

#include <sys/signalfd.h>

#include <cerrno>

#include "door_error.h"

namespace zelphoria {

namespace {

sigset_t SignalsThatEndTheRun() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

}  // namespace

EndingSignals::EndingSignals() {
  const sigset_t signals = SignalsThatEndTheRun();
  sigprocmask(SIG_BLOCK, &signals, &previousMask_);
  signalFd_.Reset(signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signalFd_.valid()) {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    throw SystemError("watch for", "SIGHUP and SIGTERM", error);
  }
}

EndingSignals::~EndingSignals() {
  while (Take()) {
  }
  signalFd_.Reset();
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

std::optional<int> EndingSignals::Take() const {
  signalfd_siginfo info{};
  if (read(signalFd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return std::nullopt;
  }
  return static_cast<int>(info.ssi_signo);
}

}  // namespace zelphoria
