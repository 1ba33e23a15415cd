#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "base/door_error.h"
#include "platform/connection_opener.h"
#include "platform/input_waiter.h"
#include "platform/resize_signal.h"
#include "platform/serial_port.h"
#include "pseudo_terminal.h"

namespace zelphoria::testing {
namespace {

bool Contains(const char* text, const std::string& part) {
  return std::string(text).find(part) != std::string::npos;
}

// The caller's port as the environment names it. The devices come from
// ZELPHORIA_COM1 and ZELPHORIA_COM2 through the settings the entry reads.
HostSettings PortsOn(const std::string& device) {
  HostSettings settings;
  settings.com1Device = device;
  settings.com2Device = device;
  return settings;
}

// The caller's end of a pseudo-terminal, reached as COM1 or COM2.
class PortOnPseudoTerminal : public ::testing::Test {
 protected:
  // Keeps the line's descriptor for the waits.
  std::unique_ptr<CallerLine> Open(const SerialLineRequest& line) {
    OpenedLine opened = PosixPortOpener(PortsOn(pty.slavePath())).Open(line);
    lineFd = opened.descriptor;
    return std::move(opened.line);
  }
  termios Settings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(pty.master(), &settings), 0);
    return settings;
  }

  PseudoTerminal pty;
  int lineFd = -1;  // of the line opened last
};

struct LineCase {
  SerialLineRequest line;
  speed_t speed;
};

class PortLineSettings : public PortOnPseudoTerminal,
                         public ::testing::WithParamInterface<LineCase> {};

TEST_P(PortLineSettings, AreRawEightNoneOneAtTheSpeedWithHupclCleared) {
  const auto port = Open(GetParam().line);
  const termios settings = Settings();
  EXPECT_EQ(cfgetospeed(&settings), GetParam().speed);
  EXPECT_EQ(cfgetispeed(&settings), GetParam().speed);
  EXPECT_EQ(settings.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(settings.c_cflag & (PARENB | CSTOPB | HUPCL), 0u);
  EXPECT_NE(settings.c_cflag & CREAD, 0u);
  EXPECT_EQ(settings.c_oflag & OPOST, 0u);
  EXPECT_EQ(settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(settings.c_iflag & (ICRNL | IXON | ISTRIP | PARMRK), 0u);
}

INSTANTIATE_TEST_SUITE_P(Requests, PortLineSettings,
                         ::testing::Values(LineCase{{1, 2400}, B2400}, LineCase{{1, 19200}, B19200},
                                           LineCase{{2, 2400}, B2400},
                                           LineCase{{2, 19200}, B19200}),
                         [](const auto& info) {
                           return "Com" + std::to_string(info.param.line.portNumber) + "At" +
                                  std::to_string(info.param.line.bitsPerSecond);
                         });

TEST_F(PortOnPseudoTerminal, RefusesALineWithoutADeviceOrASpeedWithoutACode) {
  for (const SerialLineRequest line : {SerialLineRequest{3, 2400}, SerialLineRequest{1, 2401}}) {
    EXPECT_THROW(Open(line), DoorError) << line.portNumber << " " << line.bitsPerSecond;
  }
}

TEST_F(PortOnPseudoTerminal, WithoutDtrKeptClosingHangsUp) {
  const auto port = Open({1, 2400, false});
  EXPECT_NE(Settings().c_cflag & HUPCL, 0u);
}

// The board gets its line back as it handed it over, except that with DTR
// kept a later close must not hang up the caller either.
TEST_F(PortOnPseudoTerminal, ClosingGivesTheLineItsModesBackWithHupclAsTheRequestSays) {
  termios handedOver = Settings();
  cfsetispeed(&handedOver, B9600);
  cfsetospeed(&handedOver, B9600);
  handedOver.c_lflag |= ICANON | ECHO;
  handedOver.c_oflag |= OPOST;
  handedOver.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &handedOver), 0);
  for (const bool keepDtr : {true, false}) {
    auto port = Open({1, 19200, keepDtr});
    EXPECT_EQ(Settings().c_lflag & ICANON, 0u) << "raw while open";
    port.reset();
    const termios back = Settings();
    EXPECT_EQ(cfgetospeed(&back), B9600) << keepDtr;
    EXPECT_EQ(back.c_lflag, handedOver.c_lflag) << keepDtr;
    EXPECT_EQ(back.c_oflag, handedOver.c_oflag) << keepDtr;
    EXPECT_EQ(back.c_iflag, handedOver.c_iflag) << keepDtr;
    EXPECT_EQ(back.c_cflag & ~static_cast<tcflag_t>(HUPCL),
              handedOver.c_cflag & ~static_cast<tcflag_t>(HUPCL))
        << keepDtr;
    EXPECT_EQ((back.c_cflag & HUPCL) != 0, !keepDtr) << keepDtr;
  }
}

// Speed 0 would drop DTR as the line is given back, hanging up the caller
// whom DTR kept leaves on the line: such a line gets the door's speed instead.
TEST_F(PortOnPseudoTerminal, LineHandedOverAtSpeedZeroIsGivenBackAtTheDoorsSpeed) {
  termios handedOver = Settings();
  cfsetispeed(&handedOver, B0);
  cfsetospeed(&handedOver, B0);
  ASSERT_EQ(tcsetattr(pty.master(), TCSANOW, &handedOver), 0);
  Open({1, 19200}).reset();
  const termios back = Settings();
  EXPECT_EQ(cfgetospeed(&back), B19200);
  EXPECT_EQ(cfgetispeed(&back), B19200);
}

TEST_F(PortOnPseudoTerminal, WriteArrivesWholeAndUnchanged) {
  const auto port = Open({1, 19200});
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
  bytes += "\x1b[2J\n\r";
  port->Write(bytes);
  EXPECT_EQ(pty.Receive(bytes.size() + 1, 0.5), bytes);
}

TEST_F(PortOnPseudoTerminal, WriteLargerThanTheLineBufferArrivesWhole) {
  const auto port = Open({1, 19200});
  std::string bytes;
  for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  std::string received;
  std::thread caller([&] { received = pty.Receive(bytes.size(), 10.0); });
  port->Write(bytes);
  caller.join();
  EXPECT_EQ(received.size(), bytes.size());
  EXPECT_TRUE(received == bytes);
}

TEST_F(PortOnPseudoTerminal, CallersBytesArriveUnchangedOneAtATime) {
  const auto port = Open({1, 2400});
  EXPECT_EQ(port->ReadByte(), std::nullopt);
  const std::string typed("\r\x03\x11\x13\x1b\x7f\xff\x00\n", 9);
  pty.Send(typed);
  const EndingSignals signals;
  PollInputWaiter waiter(signals);
  EXPECT_EQ(waiter.WaitForInput(-1, lineFd, 2.0).event, WaitOutcome::Event::inputReady);
  std::string read;
  while (const auto byte = port->ReadByte()) read.push_back(static_cast<char>(*byte));
  EXPECT_EQ(read, typed);
}

TEST_F(PortOnPseudoTerminal, HangUpEndsReadAndWriteNamingTheDevice) {
  const auto port = Open({1, 2400});
  pty.CloseMaster();
  try {
    port->ReadByte();
    FAIL() << "no hang-up seen";
  } catch (const DoorError& error) {
    EXPECT_TRUE(Contains(error.what(), pty.slavePath())) << error.what();
    EXPECT_TRUE(Contains(error.what(), "hung up")) << error.what();
  }
  try {
    port->Write("more\r");
    FAIL() << "a write to a hung-up line went through";
  } catch (const DoorError& error) {
    EXPECT_TRUE(Contains(error.what(), "write to the caller's line COM1 (" + pty.slavePath()))
        << error.what();
  }
}

TEST_F(PortOnPseudoTerminal, HangUpEndsTheWaitAtOnce) {
  const auto port = Open({1, 2400});
  const EndingSignals signals;
  PollInputWaiter waiter(signals);
  std::thread hangUp([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.CloseMaster();
  });
  const double start = MonotonicNow();
  EXPECT_EQ(waiter.WaitForInput(-1, lineFd, 10.0).event, WaitOutcome::Event::lineHungUp);
  hangUp.join();
  EXPECT_LT(MonotonicNow() - start, 2.0);
}

// A line that takes no bytes holds a write for up to stallSeconds; an
// ending signal ends it at once, and what was never sent is dropped, so
// closing the port does not wait for the line either.
TEST_F(PortOnPseudoTerminal, SignalEndsAStalledWriteAtOnce) {
  const EndingSignals signals;
  const auto port =
      PosixPortOpener(PortsOn(pty.slavePath()), &signals).Open(SerialLineRequest{1, 2400}).line;
  HeldOutput held(pty);
  std::thread terminate([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  const double start = MonotonicNow();
  try {
    port->Write("a board page\r");
    ADD_FAILURE() << "the write went through a held line";
  } catch (const LineWriteInterrupted& interrupted) {
    EXPECT_EQ(interrupted.signal, SIGTERM);
  }
  terminate.join();
  EXPECT_LT(MonotonicNow() - start, 2.0);
}

// Writes to `port` on a line held since before; the write must fail after
// `limit` seconds, naming the line and `said` as the time.
void ExpectStalledWriteFails(CallerLine& port, const PseudoTerminal& pty, double limit,
                             const std::string& said, double slack) {
  HeldOutput held(pty);
  const double start = MonotonicNow();
  try {
    port.Write("a board page\r");
    ADD_FAILURE() << "the write went through a held line";
  } catch (const DoorError& error) {
    EXPECT_STREQ(error.what(), ("write to the caller's line COM1 (" + pty.slavePath() +
                                "): the line took no bytes for " + said)
                                   .c_str());
  }
  const double waited = MonotonicNow() - start;
  EXPECT_GE(waited, limit);
  EXPECT_LT(waited, limit + slack);
}

// Without a signal, a line that takes no byte for the stall limit fails
// the write with a report naming the line.
TEST_F(PortOnPseudoTerminal, StalledWriteFailsAfterTheStallLimit) {
  constexpr double limit = 0.25;
  const auto port =
      std::make_unique<PosixSerialPort>(SerialLineRequest{1, 2400}, pty.slavePath(),
                                        std::make_unique<ModemControl>(), nullptr, limit);
  ExpectStalledWriteFails(*port, pty, limit, "0.25 seconds", 1.0);
}

// The door's own port waits stallSeconds; what the line never took is
// dropped.
TEST_F(PortOnPseudoTerminal, StalledWriteFailsAfterThirtySecondsOnTheRealClock) {
  const auto port = Open({1, 2400});
  ExpectStalledWriteFails(*port, pty, PosixSerialPort::stallSeconds, "30 seconds", 2.0);
}

// ---- A line with modem signals ----

// The modem behind the pseudo-terminal, which has no control lines of its
// own: its lines as the test sets them, and those the door raised.
struct ModemState {
  std::atomic<int> lines{TIOCM_CTS | TIOCM_DSR | TIOCM_CAR};
  std::atomic<int> raised{0};
  std::atomic<int> unsent{0};  // bytes the line has still to send
};

class TestModem : public ModemControl {
 public:
  explicit TestModem(ModemState& state) : state_(state) {}
  std::optional<int> Lines(int) const override { return state_.lines | state_.raised; }
  bool Raise(int, int lines) const override {
    state_.raised |= lines;
    return true;
  }
  std::optional<int> Unsent(int) const override { return state_.unsent.load(); }

 private:
  ModemState& state_;
};

class PortWithModem : public PortOnPseudoTerminal {
 protected:
  std::unique_ptr<PosixSerialPort> OpenWithModem() {
    return std::make_unique<PosixSerialPort>(SerialLineRequest{1, 19200}, pty.slavePath(),
                                             std::make_unique<TestModem>(modem));
  }
  ModemState modem;
};

// Closing gives the line back only once what was sent has gone out, as
// long as it keeps going out: a line that stops sending holds the close for
// handshakeSeconds, not for the stall limit.
TEST_F(PortWithModem, ClosingWaitsWhileTheSentBytesKeepGoingOut) {
  struct DrainCase {
    const char* name;
    int sentEachTick;  // every 50 ms
    int leftAtClose;
    double leastWait, mostWait;
  };
  for (const DrainCase& c : {DrainCase{"draining", 500, 0, 0.25, 1.0},
                             DrainCase{"stuck", 0, 3000, PosixSerialPort::handshakeSeconds,
                                       PosixSerialPort::handshakeSeconds + 0.5}}) {
    auto port = OpenWithModem();
    modem.unsent = 3000;
    std::atomic<bool> closed{false};
    std::thread line([&] {
      while (!closed && modem.unsent > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        modem.unsent -= std::min(c.sentEachTick, modem.unsent.load());
      }
    });
    const double start = MonotonicNow();
    port.reset();
    const double waited = MonotonicNow() - start;
    EXPECT_EQ(modem.unsent, c.leftAtClose) << c.name;
    closed = true;
    line.join();
    EXPECT_GE(waited, c.leastWait) << c.name;
    EXPECT_LT(waited, c.mostWait) << c.name;
  }
}

TEST_F(PortWithModem, RaisesDtrAndRtsAndLetsCtsPaceTheLine) {
  const auto port = OpenWithModem();
  EXPECT_EQ(modem.raised, TIOCM_DTR | TIOCM_RTS);
  const termios settings = Settings();
  EXPECT_NE(settings.c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(settings.c_cflag & CLOCAL, 0u) << "a dropped carrier must end the call";
}

struct HandshakeCase {
  const char* name;
  int lines;            // the modem's lines at the open
  double comesUpAfter;  // seconds until CTS and DSR are both up; negative: never
  const char* missing;  // what the failure names; null: the open succeeds
};

class PortHandshake : public PortWithModem, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(PortHandshake, OpenWaitsUpToOneSecondForCtsAndDsr) {
  const HandshakeCase& c = GetParam();
  modem.lines = c.lines;
  std::thread modemComesUp;
  if (c.comesUpAfter >= 0) {
    modemComesUp = std::thread([this, &c] {
      std::this_thread::sleep_for(std::chrono::duration<double>(c.comesUpAfter));
      modem.lines = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
    });
  }
  const double start = MonotonicNow();
  std::string failure;
  try {
    OpenWithModem();
  } catch (const DoorError& error) {
    failure = error.what();
  }
  const double waited = MonotonicNow() - start;
  if (modemComesUp.joinable()) modemComesUp.join();
  if (c.missing == nullptr) {
    EXPECT_EQ(failure, "");
    EXPECT_GE(waited, std::max(0.0, c.comesUpAfter) - 0.05);
    EXPECT_LT(waited, PosixSerialPort::handshakeSeconds);
  } else {
    EXPECT_TRUE(Contains(failure.c_str(), c.missing)) << failure;
    EXPECT_TRUE(Contains(failure.c_str(), "COM1")) << failure;
    EXPECT_GE(waited, PosixSerialPort::handshakeSeconds);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modems, PortHandshake,
    ::testing::Values(HandshakeCase{"BothUp", TIOCM_CTS | TIOCM_DSR, -1, nullptr},
                      HandshakeCase{"CtsComesUpLate", TIOCM_DSR, 0.4, nullptr},
                      HandshakeCase{"CtsNeverUp", TIOCM_DSR, -1, "clear-to-send line"},
                      HandshakeCase{"DsrNeverUp", TIOCM_CTS, -1, "data-set-ready line"},
                      HandshakeCase{"NeitherUp", 0, -1, "clear-to-send and data-set-ready lines"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortWithModem, WriteFailsWhenCtsStaysDownForASecond) {
  const auto port = OpenWithModem();
  modem.lines = TIOCM_DSR | TIOCM_CAR;
  const double start = MonotonicNow();
  try {
    port->Write("x");
    ADD_FAILURE() << "the write went out without clear-to-send";
  } catch (const DoorError& error) {
    EXPECT_TRUE(Contains(error.what(), "clear-to-send line")) << error.what();
  }
  EXPECT_GE(MonotonicNow() - start, PosixSerialPort::handshakeSeconds);
  EXPECT_EQ(pty.Receive(16, 0.1), "") << "nothing may reach the line";
}

TEST(OpenCallerPort, FailureNamesTheDeviceAndTheReason) {
  try {
    PosixPortOpener(PortsOn("/nonexistent/ttyS9")).Open(SerialLineRequest{1, 2400});
    FAIL() << "opened a missing device";
  } catch (const DoorError& error) {
    EXPECT_STREQ(error.what(),
                 "open the caller's port COM1 (/nonexistent/ttyS9): No such file or directory");
  }
  EXPECT_THROW(PosixPortOpener(PortsOn("/dev/null")).Open(SerialLineRequest{1, 2400}), DoorError);
}

TEST_F(PortOnPseudoTerminal, WaiterReturnsOnInputAndOtherwiseTimesOut) {
  const auto port = Open({1, 2400});
  const EndingSignals signals;
  PollInputWaiter waiter(signals);
  double start = MonotonicNow();
  EXPECT_EQ(waiter.WaitForInput(-1, lineFd, 0.2).event, WaitOutcome::Event::timedOut);
  const double waited = MonotonicNow() - start;
  EXPECT_GE(waited, 0.19);
  EXPECT_LT(waited, 1.0);

  std::thread caller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pty.Send("k");
  });
  start = MonotonicNow();
  EXPECT_EQ(waiter.WaitForInput(-1, lineFd, 10.0).event, WaitOutcome::Event::inputReady);
  caller.join();
  EXPECT_LT(MonotonicNow() - start, 2.0);
  EXPECT_EQ(port->ReadByte(), 'k');
}

TEST(PollInputWaiter, SignalEndsTheWaitNamingItAndIsUnblockedAfterwards) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    {
      const EndingSignals signals;
      PollInputWaiter waiter(signals);
      raise(signal);  // blocked: it waits for the poll
      const WaitOutcome outcome = waiter.WaitForInput(-1, -1, 5.0);
      EXPECT_EQ(outcome.event, WaitOutcome::Event::signalArrived);
      EXPECT_EQ(outcome.signal, signal);
    }
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, signal));
  }
}

// The caller's end of a line the board closes: a pipe, or a socket whose
// board end goes away whole.
struct ClosingLine {
  const char* name;
  bool socket;
};

class LineClosedAfterKeys : public ::testing::TestWithParam<ClosingLine> {
 protected:
  LineClosedAfterKeys() {
    int pair[2];
    const int made = GetParam().socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair)
                                       : pipe2(pair, O_CLOEXEC);
    EXPECT_EQ(made, 0);
    door = pair[GetParam().socket ? 1 : 0];
    board = pair[GetParam().socket ? 0 : 1];
  }
  ~LineClosedAfterKeys() override {
    close(door);
    if (board >= 0) close(board);
  }

  int door = -1;
  int board = -1;
};

// Keys typed right before the close are read first; the hang-up counts
// once none is left.
TEST_P(LineClosedAfterKeys, KeysComeBeforeTheHangUp) {
  ASSERT_EQ(write(board, "yq", 2), 2);
  close(board);
  board = -1;
  const EndingSignals signals;
  PollInputWaiter waiter(signals);
  EXPECT_EQ(waiter.WaitForInput(-1, door, 1.0).event, WaitOutcome::Event::inputReady);
  char keys[4];
  EXPECT_EQ(read(door, keys, sizeof keys), 2);
  EXPECT_EQ(waiter.WaitForInput(-1, door, 1.0).event, WaitOutcome::Event::lineHungUp);
}

INSTANTIATE_TEST_SUITE_P(Lines, LineClosedAfterKeys,
                         ::testing::Values(ClosingLine{"Pipe", false}, ClosingLine{"Socket", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// poll() counts whole milliseconds: a wait is rounded up, so less than a
// millisecond left still sleeps instead of spinning, and a wait too long
// for an int is capped rather than wrapped round.
TEST(PollMilliseconds, RoundsUpAndCapsAtTheLongestPoll) {
  const struct {
    double seconds;
    int milliseconds;
  } cases[] = {{-1.0, 0},
               {0.0, 0},
               {1e-9, 1},
               {0.0004, 1},
               {0.001, 1},
               {0.0011, 2},
               {1.5, 1500},
               {2147483.0, 2147483000},
               {2147483.647, INT_MAX},
               {2147483.648, INT_MAX},
               {1e300, INT_MAX}};
  for (const auto& wait : cases) {
    EXPECT_EQ(PollMilliseconds(wait.seconds), wait.milliseconds) << wait.seconds;
  }
}

TEST(PollInputWaiter, AWaitBelowAMillisecondSleepsItOut) {
  const EndingSignals signals;
  PollInputWaiter waiter(signals);
  for (const double seconds : {0.0004, 0.0009}) {
    const double start = MonotonicNow();
    EXPECT_EQ(waiter.WaitForInput(-1, -1, seconds).event, WaitOutcome::Event::timedOut);
    EXPECT_GE(MonotonicNow() - start, seconds);
  }
}

// SIGWINCH: however many came, one resize, then the wait is quiet again.
TEST(PollInputWaiter, ResizesOfTheTerminalEndTheWaitOnce) {
  {
    const EndingSignals signals;
    const ResizeSignal resizes;
    PollInputWaiter waiter(signals, &resizes);
    raise(SIGWINCH);
    raise(SIGWINCH);
    EXPECT_EQ(waiter.WaitForInput(-1, -1, 5.0).event, WaitOutcome::Event::terminalResized);
    EXPECT_EQ(waiter.WaitForInput(-1, -1, 0.05).event, WaitOutcome::Event::timedOut);
  }
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGWINCH));
}

}  // namespace
}  // namespace zelphoria::testing
