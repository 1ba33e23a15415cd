#include "platform/posix_machine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "base/door_error.h"
#include "pseudo_terminal.h"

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

// A caller's socket that is standard error too (a board that gives one
// socket for all three): the machine says so when it opens the line, so
// the notes go elsewhere; another socket is not.
TEST(MachineWithCallerSocket, SaysWhenStandardErrorIsTheCallersLine) {
  for (const bool onStandardError : {true, false}) {
    int pair[2];
    int other[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, other), 0);
    const int savedErrors = dup(STDERR_FILENO);
    dup2(onStandardError ? pair[1] : other[1], STDERR_FILENO);
    bool told = false;
    {
      PosixMachine machine(HostSettings{}, /*callerOnOwnTerminal=*/true, {}, [&] { told = true; });
      machine.OpenCaller(SocketRequest{pair[1]});
      dup2(savedErrors, STDERR_FILENO);
      EXPECT_EQ(told, onStandardError);
    }
    close(savedErrors);
    for (const int descriptor : {pair[0], other[0], other[1]}) close(descriptor);
  }
}

}  // namespace
}  // namespace zelphoria::testing
