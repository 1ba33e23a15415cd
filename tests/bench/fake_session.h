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

#include "door/start_door.h"
#include "fake_host.h"
#include "terminal/console_screen.h"

namespace zelphoria::bench {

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
  FakeMachine machine(clock);
  machine.view.keepFrames = true;
  FakeSession session;
  machine.callerTypes = keys;
  Host host{console, machine, clock, nodeDirectory};
  session.exitStatus = StartDoor(host).status;
  session.remoteWrites = std::move(machine.line.writes);
  session.frames = std::move(machine.view.frames);
  return session;
}

}  // namespace zelphoria::bench
