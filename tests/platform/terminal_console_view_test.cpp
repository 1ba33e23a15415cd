#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/cp437.h"
#include "base/unique_fd.h"
#include "mini_terminal.h"
#include "platform/ending_signals.h"
#include "platform/input_waiter.h"
#include "platform/terminal_console_view.h"
#include "pseudo_terminal.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

TEST(TerminalConsoleView, PaintsNothingWhenTheOutputIsNoTerminal) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  {
    TerminalConsoleView view(pipeEnds[1], AtDepth(ColorDepth::standard));
    view.Show(EveryByteAndColour());
  }
  close(pipeEnds[1]);
  char byte;
  EXPECT_EQ(read(pipeEnds[0], &byte, 1), 0);
  close(pipeEnds[0]);
}

// The slave side of a pseudo-terminal without output processing, which
// would add CRs, at `columns` x `rows` (0 x 0: a size it does not tell).
int RawTerminal(const PseudoTerminal& pty, int columns = 0, int rows = 0) {
  const int slave = open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) return slave;
  termios settings{};
  tcgetattr(slave, &settings);
  cfmakeraw(&settings);
  tcsetattr(slave, TCSANOW, &settings);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(slave, TIOCSWINSZ, &size);
  return slave;
}

TEST(TerminalConsoleView, PaintsChangesOnlyAndFinishesBelowTheScreen) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Hi");
  const std::string full = PaintConsole(nullptr, screen, AtDepth(ColorDepth::standard));
  {
    TerminalConsoleView view(slave, AtDepth(ColorDepth::standard));
    view.Show(screen);
    EXPECT_EQ(pty.Receive(full.size()), full);
    view.Show(screen);
    EXPECT_EQ(pty.Receive(1, 0.1), "");
  }
  EXPECT_EQ(pty.Receive(FinishConsole(screen).size()), FinishConsole(screen));
  close(slave);
}

TEST(TerminalConsoleView, SmallTerminalShowsANoticeUntilAResizeMakesItLargeEnough) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty, 70, 20);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Hi");
  {
    TerminalConsoleView view(slave, AtDepth(ColorDepth::standard));
    view.Show(screen);
    const std::string notice = PaintSmallTerminalNotice(20, 70);
    EXPECT_EQ(pty.Receive(notice.size()), notice);
    EXPECT_NE(notice.find("Zelphoria needs 80x25; this terminal is 70x20"), std::string::npos);
    screen.WriteText(" there");
    view.Show(screen);
    EXPECT_EQ(pty.Receive(1, 0.1), "") << "the notice stays until the terminal is resized";

    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
    view.Resized();
    view.Show(screen);
    TerminalCapabilities larger = AtDepth(ColorDepth::standard);
    larger.rows = 30;
    larger.columns = 100;
    const std::string whole = PaintConsole(nullptr, screen, larger);
    EXPECT_EQ(pty.Receive(whole.size()), whole);
  }
  close(slave);
}

// A terminal that takes nothing (paused, or a quiet ssh link) holds up no
// Show: the frames shown meanwhile are skipped for the newest, painted once
// the terminal drains. The shell's file status flags stay as they were, and
// the end of the run waits for the terminal only a moment.
TEST(TerminalConsoleView, StalledTerminalGetsOnlyTheNewestFrameOnceItDrains) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  const int flags = fcntl(slave, F_GETFL);
  ConsoleScreen first;
  first.WriteText("First");
  ConsoleScreen second = first;
  second.WriteText(" second");
  ConsoleScreen third = second;
  third.WriteText(" third");
  const TerminalCapabilities terminal = AtDepth(ColorDepth::standard);
  {
    TerminalConsoleView view(slave, terminal);
    EXPECT_EQ(fcntl(slave, F_GETFL), flags);
    auto held = std::make_unique<HeldOutput>(pty);
    const double start = MonotonicNow();
    view.Show(first);
    view.Show(second);
    view.Show(third);
    EXPECT_LT(MonotonicNow() - start, 0.5);
    EXPECT_GE(view.pendingDescriptor(), 0);
    EXPECT_EQ(pty.Receive(1, 0.1), "");
    held.reset();
    view.WriteMore();
    const std::string expected =
        PaintConsole(nullptr, first, terminal) + PaintConsole(&first, third, terminal);
    EXPECT_EQ(pty.Receive(expected.size()), expected);
    EXPECT_EQ(view.pendingDescriptor(), -1);

    held = std::make_unique<HeldOutput>(pty);
    view.Show(first);
    const double end = MonotonicNow();
    {
      TerminalConsoleView ending(slave, terminal);
      ending.Show(third);
    }
    EXPECT_LT(MonotonicNow() - end, TerminalConsoleView::finishSeconds + 0.5);
  }
  EXPECT_EQ(fcntl(slave, F_GETFL), flags);
  close(slave);
}

// A terminal the door may not open a second time (another user's, as for
// nobody here) gets O_NONBLOCK on the descriptor it shares with the shell
// while the door paints, and its flags back at the end.
TEST(TerminalConsoleView, FlagsSharedWithTheShellAreRestoredAtTheEnd) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  const int flags = fcntl(slave, F_GETFL);
  ConsoleScreen screen;
  screen.WriteText("Shared");
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    {
      TerminalConsoleView view(slave, AtDepth(ColorDepth::standard));
      view.Show(screen);
      const bool reopened = UniqueFd(open(("/proc/self/fd/" + std::to_string(slave)).c_str(),
                                          O_WRONLY | O_NOCTTY | O_CLOEXEC))
                                .valid();
      const int during = fcntl(slave, F_GETFL);
      if (reopened ? during != flags : (during & O_NONBLOCK) == 0) return false;
    }
    return fcntl(slave, F_GETFL) == flags;
  }));
  close(slave);
}

// While the door waits for a key, what a stalled terminal could not take
// goes out as soon as it drains.
TEST(TerminalConsoleView, KeyWaitPaintsWhatWaitedOnceTheTerminalDrains) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Waiting");
  const TerminalCapabilities terminal = AtDepth(ColorDepth::standard);
  {
    TerminalConsoleView view(slave, terminal);
    HeldOutput held(pty);
    view.Show(screen);
    const EndingSignals signals;
    PollInputWaiter waiter(signals, nullptr, &view);
    std::thread resume([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      held.Release();
    });
    EXPECT_EQ(waiter.WaitForInput(-1, -1, 1.0).event, WaitOutcome::Event::timedOut);
    resume.join();
    EXPECT_EQ(view.pendingDescriptor(), -1);
    const std::string expected = PaintConsole(nullptr, screen, terminal);
    EXPECT_EQ(pty.Receive(expected.size()), expected);
  }
  close(slave);
}

// The operator's terminal hung up (the ssh link dropped): the failed write
// stops the painting for the rest of the run, which carries on without a
// console and leaves nothing for the key wait to watch.
TEST(TerminalConsoleView, PaintingStopsWhenTheTerminalGoesAway) {
  PseudoTerminal pty;
  const int slave = RawTerminal(pty);
  ASSERT_GE(slave, 0);
  ConsoleScreen screen;
  screen.WriteText("Before");
  const TerminalCapabilities terminal = AtDepth(ColorDepth::standard);
  {
    TerminalConsoleView view(slave, terminal);
    view.Show(screen);
    const std::string first = PaintConsole(nullptr, screen, terminal);
    EXPECT_EQ(pty.Receive(first.size()), first);
    pty.CloseMaster();
    const double start = MonotonicNow();
    for (const char* text : {" after", " and more"}) {
      screen.WriteText(text);
      view.Show(screen);
      EXPECT_EQ(view.pendingDescriptor(), -1) << "painting goes on to a terminal that is gone";
    }
    EXPECT_LT(MonotonicNow() - start, 0.5);
  }
  close(slave);
}

}  // namespace
}  // namespace zelphoria::testing
