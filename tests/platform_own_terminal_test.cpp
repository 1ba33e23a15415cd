// Telling whether a device path names the door's own terminal: devices are
// compared, not names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/own_terminal.h"
#include "pseudo_terminal.h"

namespace zelphoria::testing {
namespace {

// Checks the test for the door's own terminal against two pseudo-terminals, one opened as fd_ and
// one as a stranger, first by path and then through the COM port variables.
class OwnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the open from making this the controlling terminal, which the /dev/tty check
    // relies on.
    fd_ = open(terminal_.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }

  PseudoTerminal terminal_;
  PseudoTerminal other_;
  int fd_ = -1;
};

TEST_F(OwnTerminal, IsNamedByItsDeviceUnderAnyName) {
  EXPECT_TRUE(NamesTerminalOn(terminal_.slavePath(), fd_));
  // A different path that leads to the same device must match too.
  EXPECT_TRUE(NamesTerminalOn("/proc/self/fd/" + std::to_string(fd_), fd_));
}

TEST_F(OwnTerminal, IsNotAnotherTerminalNorAFileNorNothing) {
  EXPECT_FALSE(NamesTerminalOn(other_.slavePath(), fd_));
  EXPECT_FALSE(NamesTerminalOn("/dev/null", fd_));
  EXPECT_FALSE(NamesTerminalOn("/no/such/device", fd_));
  // Not the controlling terminal of this process, so /dev/tty is not it.
  EXPECT_FALSE(NamesTerminalOn("/dev/tty", fd_));
  const int notATerminal = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Path and descriptor agree here, but the device is no terminal.
  EXPECT_FALSE(NamesTerminalOn("/dev/null", notATerminal));
  close(notATerminal);
}

TEST_F(OwnTerminal, IsTheCallersLineWhenComOneOrComTwoNamesIt) {
  for (const char* variable : {"ZELPHORIA_COM1", "ZELPHORIA_COM2"}) {
    ScopedEnvironment port(variable, terminal_.slavePath());
    // The other variable names a different terminal, so a match can come only from `variable`.
    // Comparing as std::string avoids comparing pointers.
    ScopedEnvironment otherPort(
        variable == std::string("ZELPHORIA_COM1") ? "ZELPHORIA_COM2" : "ZELPHORIA_COM1",
        other_.slavePath());
    EXPECT_TRUE(CallerLineIsTerminalOn(fd_)) << variable;
  }
  ScopedEnvironment com1("ZELPHORIA_COM1", other_.slavePath());
  ScopedEnvironment com2("ZELPHORIA_COM2", "/dev/null");
  EXPECT_FALSE(CallerLineIsTerminalOn(fd_));
}

}  // namespace
}  // namespace zelphoria::testing
