#include "platform/signal_watch.h"

#include <sys/signalfd.h>

#include <cerrno>

namespace zelphoria {

SignalWatch::SignalWatch(const sigset_t& signals) {
  sigprocmask(SIG_BLOCK, &signals, &previousMask_);
  signalFd_.Reset(signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
  if (!signalFd_.valid()) {
    error_ = errno;
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  }
}

SignalWatch::~SignalWatch() {
  if (!signalFd_.valid()) return;
  // Drained while still blocked: a signal left pending would be delivered as soon as the old mask
  // returns.
  while (Take()) {
  }
  signalFd_.Reset();
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

std::optional<int> SignalWatch::Take() const {
  const auto caught = TakeCaught();
  if (!caught) return std::nullopt;
  return caught->number;
}

std::optional<CaughtSignal> SignalWatch::TakeCaught() const {
  signalfd_siginfo info{};
  if (!signalFd_.valid() ||
      read(signalFd_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
    return std::nullopt;
  }
  return CaughtSignal{static_cast<int>(info.ssi_signo), info.ssi_code == SI_KERNEL};
}

}  // namespace zelphoria
