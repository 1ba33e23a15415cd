#include "platform/input_waiter.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <string>

#include "door_error.h"
#include "platform/clock.h"
#include "platform/serial_port.h"

namespace zelphoria {

namespace {

sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  return signals;
}

int Milliseconds(double seconds) {
  if (seconds <= 0) return 0;
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), static_cast<double>(INT_MAX)));
}

DoorError HungUp(const SerialPort& port) {
  std::string line = "the caller's line";
  if (const auto* posix = dynamic_cast<const PosixSerialPort*>(&port)) line += " " + posix->name();
  return DoorError("wait for " + line + ": the line hung up");
}

}  // namespace

PollInputWaiter::PollInputWaiter() {
  const sigset_t signals = EndingSignals();
  sigprocmask(SIG_BLOCK, &signals, &previousMask_);
  signalFd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (signalFd_ < 0) {
    const int error = errno;
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
    throw SystemError("watch for", "SIGHUP and SIGTERM", error);
  }
}

PollInputWaiter::~PollInputWaiter() {
  signalfd_siginfo info{};
  while (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
  }
  close(signalFd_);
  sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

void PollInputWaiter::TakeSignal() {
  signalfd_siginfo info{};
  if (read(signalFd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    throw EndOfRun{128 + static_cast<int>(info.ssi_signo)};
  }
}

void PollInputWaiter::WaitForInput(const Keyboard* keyboard, const SerialPort* port,
                                   double timeoutSeconds) {
  std::array<pollfd, 3> watched{};
  std::size_t count = 0;
  watched[count++] = {signalFd_, POLLIN, 0};
  if (keyboard != nullptr && keyboard->descriptor() >= 0) {
    watched[count++] = {keyboard->descriptor(), POLLIN, 0};
  }
  int portIndex = -1;
  if (port != nullptr && port->descriptor() >= 0) {
    portIndex = static_cast<int>(count);
    watched[count++] = {port->descriptor(), POLLIN, 0};
  }
  const double deadline = MonotonicNow() + timeoutSeconds;
  for (;;) {
    const int timeout = timeoutSeconds < 0 ? -1 : Milliseconds(deadline - MonotonicNow());
    const int ready = poll(watched.data(), count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw SystemError("wait for", "a key or the caller's line", errno);
    if (ready == 0) return;
    if ((watched[0].revents & POLLIN) != 0) TakeSignal();
    if (portIndex >= 0 && (watched[portIndex].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      throw HungUp(*port);
    }
    if (ready == 1 && watched[0].revents != 0) continue;  // a signal already taken elsewhere
    return;
  }
}

}  // namespace zelphoria
