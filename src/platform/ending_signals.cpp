#include "platform/ending_signals.h"

#include "base/door_error.h"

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

EndingSignals::EndingSignals() : watch_(SignalsThatEndTheRun()) {
  if (watch_.descriptor() < 0) throw SystemError("watch for", "SIGHUP and SIGTERM", watch_.error());
}

}  // namespace zelphoria
