#pragma once
// The whole door, start-up included, run in this process on the fake host:
// the caller's keys are scripted, every write to the caller's line is kept
// (one write is one SendRemote), and so is every frame the operator's
// console shows before a key wait.

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console_screen.h"
#include "door/start_door.h"
#include "fake_host.h"

namespace zelphoria::bench {

// Keeps a copy of every frame shown.
class RecordingView : public ConsoleView {
 public:
  void Show(const ConsoleScreen& screen) override { frames.push_back(screen); }
  std::vector<ConsoleScreen> frames;
};

// A fake line that hands its writes over when the door closes it.
class KeptPort : public testing::FakePort {
 public:
  KeptPort(testing::FakeClock& clock, std::vector<std::string>& kept)
      : FakePort(clock), kept_(kept) {}
  ~KeptPort() override { kept_ = writes; }

 private:
  std::vector<std::string>& kept_;
};

class KeptPortOpener : public PortOpener {
 public:
  KeptPortOpener(testing::FakeClock& clock, std::string keys, std::vector<std::string>& kept)
      : clock_(clock), keys_(std::move(keys)), kept_(kept) {}
  std::unique_ptr<SerialPort> Open(const std::string&) override {
    auto port = std::make_unique<KeptPort>(clock_, kept_);
    port->Receive(keys_);
    return port;
  }

 private:
  testing::FakeClock& clock_;
  std::string keys_;
  std::vector<std::string>& kept_;
};

struct FakeSession {
  std::vector<std::string> remoteWrites;  // one per SendRemote
  std::vector<ConsoleScreen> frames;      // one per key wait, and the last screen
  int exitStatus = -1;

  std::size_t remoteBytes() const {
    std::size_t bytes = 0;
    for (const auto& write : remoteWrites) bytes += write.size();
    return bytes;
  }
};

// Runs the door in `nodeDirectory` with the caller typing `keys`, one byte
// a key, all of them waiting from the start.
inline FakeSession RunFakeSession(const std::filesystem::path& nodeDirectory,
                                  const std::string& keys, const std::string& today) {
  using namespace zelphoria::testing;
  FakeClock clock;
  clock.today = today;
  ConsoleScreen console;
  RecordingView view;
  FakeKeyboard keyboard(clock);
  FakeWaiter waiter(clock);
  FakeSession session;
  KeptPortOpener ports(clock, keys, session.remoteWrites);
  Host host{console, view, &keyboard, clock, waiter, ports, nodeDirectory};
  session.exitStatus = StartDoor(host);
  session.frames = std::move(view.frames);
  return session;
}

}  // namespace zelphoria::bench
