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

// Checks that NamesTerminalOn and CallerLineIsTerminalOn recognise a terminal by its device. The
// fixture makes two pseudo-terminals and opens one of them as the door's own, leaving the other as
// a terminal that must not match.
class OwnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY matters to the /dev/tty check below, which relies on this terminal not being the
    // controlling one.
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
  // This path is a link to the open terminal, so the name differs while the device is the same.
  EXPECT_TRUE(NamesTerminalOn("/proc/self/fd/" + std::to_string(fd_), fd_));
}

TEST_F(OwnTerminal, IsNotAnotherTerminalNorAFileNorNothing) {
  EXPECT_FALSE(NamesTerminalOn(other_.slavePath(), fd_));
  EXPECT_FALSE(NamesTerminalOn("/dev/null", fd_));
  EXPECT_FALSE(NamesTerminalOn("/no/such/device", fd_));
  // Not the controlling terminal of this process, so /dev/tty is not it.
  EXPECT_FALSE(NamesTerminalOn("/dev/tty", fd_));
  const int notATerminal = open("/dev/null", O_RDWR | O_CLOEXEC);
  // Path and descriptor are the same device here, yet the answer is no, because that device is not
  // a terminal.
  EXPECT_FALSE(NamesTerminalOn("/dev/null", notATerminal));
  close(notATerminal);
}

TEST_F(OwnTerminal, IsTheCallersLineWhenComOneOrComTwoNamesIt) {
  HostSettings comOne;
  comOne.com1Device = terminal_.slavePath();
  comOne.com2Device = other_.slavePath();
  EXPECT_TRUE(CallerLineIsTerminalOn(comOne, fd_));
  HostSettings comTwo;
  comTwo.com1Device = other_.slavePath();
  comTwo.com2Device = terminal_.slavePath();
  EXPECT_TRUE(CallerLineIsTerminalOn(comTwo, fd_));
  // Neither port may match: one names another terminal, the other no terminal.
  HostSettings neither;
  neither.com1Device = other_.slavePath();
  neither.com2Device = "/dev/null";
  EXPECT_FALSE(CallerLineIsTerminalOn(neither, fd_));
}

}  // namespace
}  // namespace zelphoria::testing
