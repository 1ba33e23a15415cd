/*
 * Folds however many resizes are waiting into one answer, by taking from the watch until it has
 * none left.
 */
#include "platform/resize_signal.h"

namespace zelphoria {

namespace {

sigset_t Resizes() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGWINCH);
  return signals;
}

}  // namespace

ResizeSignal::ResizeSignal() : watch_(Resizes()) {}

bool ResizeSignal::Take() const {
  bool resized = false;
  while (watch_.Take()) resized = true;
  return resized;
}

}  // namespace zelphoria
