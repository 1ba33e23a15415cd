/*
 * Types bytes on the master of a pseudo-terminal and checks the keys that TerminalKeyboard reads
 * from the slave. The fixture saves the slave's modes before the keyboard opens, so that a test
 * can compare them after it is gone.
 */
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "pseudo_terminal.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

// The operator's terminal: the keyboard reads the slave, the test types on
// the master.
class KeyboardOnPseudoTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // O_NOCTTY keeps the slave from becoming the controlling terminal of the test process.
    slave_ = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    keyboard = TerminalKeyboard::Open(slave_);
    ASSERT_NE(keyboard, nullptr);
  }
  void TearDown() override {
    // Goes first because the keyboard puts the modes back through this descriptor, which must
    // still be open.
    keyboard.reset();
    if (slave_ >= 0) close(slave_);
  }

  // The next key, waiting a little for it to come through the terminal.
  std::string NextKey() {
    std::string key;
    // An empty key means nothing has come yet, so polling goes on for up to half a second.
    PollUntil([&] { return !(key = keyboard->PollKey()).empty(); }, 0.5);
    return key;
  }

  PseudoTerminal pty;
  std::unique_ptr<TerminalKeyboard> keyboard;
  int slave_ = -1;
  termios before_{};
};

TEST_F(KeyboardOnPseudoTerminal, RawWhileOpenAndRestoredAfterwards) {
  termios raw{};
  ASSERT_EQ(tcgetattr(slave_, &raw), 0);
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
  keyboard.reset();
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], before_.c_cc[VMIN]);
}

TEST_F(KeyboardOnPseudoTerminal, TypedKeysComeOneAtATimeAsPcKeys) {
  EXPECT_EQ(keyboard->PollKey(), "");
  pty.Send("a\x1b[A\x7f\r\x1b[24~");
  EXPECT_EQ(NextKey(), "a");
  // Special keys are a NUL and a scan code. The length 2 is needed, as a plain literal would end
  // at the NUL.
  EXPECT_EQ(NextKey(), std::string("\0H", 2));
  EXPECT_EQ(NextKey(), "\b");
  EXPECT_EQ(NextKey(), "\r");
  EXPECT_EQ(NextKey(), std::string("\0\x86", 2));
  EXPECT_EQ(keyboard->PollKey(), "");
}

TEST_F(KeyboardOnPseudoTerminal, EscapeAloneIsEscapeAndASplitSequenceIsJoined) {
  pty.Send("\x1b");
  EXPECT_EQ(NextKey(), "\x1b");
  std::thread terminal([&] {
    pty.Send("\x1b[");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pty.Send("5~");
  });
  // Lets the first half arrive, so that reading starts while "5~" is still some milliseconds away.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(NextKey(), std::string("\0I", 2));
  terminal.join();
}

TEST_F(KeyboardOnPseudoTerminal, HungUpTerminalIsNoKeyboard) {
  EXPECT_EQ(keyboard->descriptor(), slave_);
  pty.CloseMaster();
  EXPECT_EQ(keyboard->PollKey(), "");
  // With -1 a later wait has no dead terminal to watch.
  EXPECT_EQ(keyboard->descriptor(), -1);
}

TEST(TerminalKeyboard, NoKeyboardWhenInputIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(TerminalKeyboard::Open(pipeEnds[0]), nullptr);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
}  // namespace zelphoria::testing
