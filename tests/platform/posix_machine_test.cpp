#include "platform/posix_machine.h"

#include <gtest/gtest.h>

#include <string>

#include "pseudo_terminal.h"
#include "text/door_error.h"

namespace zelphoria::testing {
namespace {

// The machine with the caller on a pseudo-terminal as COM1, and no
// keyboard or console of the test's own terminal.
class MachineWithCallerLine : public ::testing::Test {
 protected:
  static HostSettings OnPseudoTerminal(const std::string& device) {
    HostSettings settings;
    settings.com1Device = device;
    return settings;
  }

  PseudoTerminal pty;
  PosixMachine machine{OnPseudoTerminal(pty.slavePath()), /*callerOnOwnTerminal=*/true};
};

TEST_F(MachineWithCallerLine, ReachesTheCallerOnlyWhileTheLineIsOpen) {
  EXPECT_EQ(machine.ReadFromCaller(), std::nullopt);
  EXPECT_EQ(machine.CallerName(), "");
  EXPECT_THROW(machine.WriteToCaller("x"), DoorError);

  machine.OpenCaller(SerialLineRequest{1, 19200});
  EXPECT_EQ(machine.CallerName(), "COM1 (" + pty.slavePath() + ")");
  machine.WriteToCaller("Hello\r");
  EXPECT_EQ(pty.Receive(6), "Hello\r");

  machine.CloseCaller();
  EXPECT_EQ(machine.CallerName(), "");
}

// A wait that does not watch the caller (a local logon, the drop-file
// message) leaves the caller's bytes for later, and one that does returns
// for them.
TEST_F(MachineWithCallerLine, WaitWatchesTheCallerOnlyWhenAsked) {
  machine.OpenCaller(SerialLineRequest{1, 19200});
  pty.Send("k");
  EXPECT_EQ(machine.WaitForInput(false, 0.05).event, WaitOutcome::Event::timedOut);
  EXPECT_EQ(machine.WaitForInput(true, 2.0).event, WaitOutcome::Event::inputReady);
  EXPECT_EQ(machine.ReadFromCaller(), 'k');
}

}  // namespace
}  // namespace zelphoria::testing
