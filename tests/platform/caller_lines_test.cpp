// The caller's line on plain descriptors, telnet spoken on it, and the
// filters of the caller's character set around it, as the machine puts
// them together.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "fake_host.h"
#include "platform/connection_opener.h"
#include "platform/host_settings.h"
#include "platform/stream_line.h"
#include "terminal/telnet.h"
#include "terminal/telnet_caller_line.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria::testing {
namespace {

const std::string doEcho = "\xff\xfd\x01";
const std::string willTerminalType = "\xff\xfb\x18";
const std::string dontTerminalType = "\xff\xfe\x18";

TEST(TelnetCallerLine, OffersFirstThenEncodesEachWriteAsOneWrite) {
  FakeClock clock;
  auto fake = std::make_unique<FakePort>(clock);
  FakePort& line = *fake;
  TelnetCallerLine telnet(std::move(fake));
  telnet.Write(
      "a\xff"
      "b\r");
  EXPECT_EQ(line.writes, (std::vector<std::string>{std::string(TelnetOpening()),
                                                   "a\xff\xff"
                                                   "b\r"}));
}

TEST(TelnetCallerLine, GivesOnlyTheKeysAndAnswersWhatIsAsked) {
  FakeClock clock;
  auto fake = std::make_unique<FakePort>(clock);
  FakePort& line = *fake;
  TelnetCallerLine telnet(std::move(fake));
  line.writes.clear();

  // A request split over two reads, Enter as CR NUL, IAC IAC as a key.
  line.Receive(doEcho + "\xff");
  EXPECT_EQ(telnet.ReadByte(), std::nullopt);
  line.Receive(std::string("\xfb\x18y\r\0\xff\xff", 7), 1.0);
  clock.now = 1.0;
  EXPECT_EQ(telnet.ReadByte(), 'y');
  EXPECT_EQ(telnet.ReadByte(), '\r');
  EXPECT_EQ(telnet.ReadByte(), 0xff);
  EXPECT_EQ(telnet.ReadByte(), std::nullopt);
  EXPECT_EQ(line.writes, (std::vector<std::string>{dontTerminalType}));
}

// Inside the UTF-8 profile telnet is decoded first: a command in the
// middle of a character does not break it.
TEST(TelnetCallerLine, DecodesBeforeTheUtf8Filter) {
  FakeClock clock;
  auto fake = std::make_unique<FakePort>(clock);
  FakePort& line = *fake;
  Utf8CallerLine utf8(std::make_unique<TelnetCallerLine>(std::move(fake)));
  line.Receive("\xc3" + willTerminalType + "\xa9");
  EXPECT_EQ(utf8.ReadByte(), 0x82);  // é in code page 437
  utf8.Write("\xc4");
  EXPECT_EQ(line.writes.back(), "\u2500");
}

TEST(Utf8KeysCallerLine, DecodesTheKeysAndSendsTheBytesAsTheyAre) {
  FakeClock clock;
  auto fake = std::make_unique<FakePort>(clock);
  FakePort& line = *fake;
  Utf8KeysCallerLine keys(std::move(fake));
  keys.Write("\x1b[2J\xc4\xff\r");
  EXPECT_EQ(line.writes, (std::vector<std::string>{"\x1b[2J\xc4\xff\r"}));
  line.Receive(
      "\xc3\xa9\x7f"
      "a");
  EXPECT_EQ(keys.ReadByte(), 0x82);
  EXPECT_EQ(keys.ReadByte(), 8);
  EXPECT_EQ(keys.ReadByte(), 'a');
}

// A socket pair: the board's end in the test, the door's in the line.
class SocketLine : public ::testing::Test {
 protected:
  SocketLine() {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
      board = pair[0];
      door = pair[1];
    }
  }
  ~SocketLine() override {
    if (board >= 0) close(board);
    if (door >= 0) close(door);
  }
  std::string BoardReads() const {
    char buffer[256];
    const ssize_t count = read(board, buffer, sizeof buffer);
    return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
  }

  int board = -1;
  int door = -1;
};

TEST_F(SocketLine, OneByteAKeyAndAHangUpWhenTheBoardCloses) {
  const int flags = fcntl(door, F_GETFL);
  {
    PosixStreamLine line(door, door, "(socket)");
    EXPECT_EQ(line.ReadByte(), std::nullopt);  // never waits
    ASSERT_EQ(write(board, "\xe9q", 2), 2);
    EXPECT_EQ(line.ReadByte(), 0xe9);
    EXPECT_EQ(line.ReadByte(), 'q');
    line.Write("menu\r");
    EXPECT_EQ(BoardReads(), "menu\r");

    shutdown(board, SHUT_WR);
    try {
      line.ReadByte();
      ADD_FAILURE() << "no hang-up";
    } catch (const DoorError& error) {
      EXPECT_NE(std::string(error.what()).find("the line hung up"), std::string::npos);
    }
    close(board);
    board = -1;
    try {
      line.Write("more\r");
      ADD_FAILURE() << "no hang-up";
    } catch (const DoorError& error) {
      EXPECT_NE(std::string(error.what()).find("the line hung up"), std::string::npos)
          << error.what();
    }
  }
  EXPECT_EQ(fcntl(door, F_GETFL), flags) << "the board's descriptor is given back as it was";
}

TEST_F(SocketLine, ADescriptorThatIsNotOpenIsNamed) {
  try {
    PosixStreamLine line(999, 999, "(socket 999)");
    ADD_FAILURE() << "opened";
  } catch (const DoorError& error) {
    EXPECT_NE(std::string(error.what()).find("(socket 999)"), std::string::npos);
  }
}

// The opener puts telnet inside the UTF-8 profile: translated first and
// encoded last on the way out, decoded first on the way in.
TEST_F(SocketLine, TelnetAndUtf8Compose) {
  HostSettings settings;
  settings.telnet = true;
  settings.callerTerminal = CallerTerminal::utf8;
  PosixPortOpener ports(settings);
  const OpenedLine opened = ports.Open(SocketRequest{door});
  EXPECT_EQ(opened.descriptor, door);
  EXPECT_EQ(BoardReads(), TelnetOpening());
  opened.line->Write("\xc4\r");
  EXPECT_EQ(BoardReads(), "\u2500\r");
  const std::string typed = "\xc3" + willTerminalType + "\xa9";
  ASSERT_EQ(write(board, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(opened.line->ReadByte(), 0x82);
  EXPECT_EQ(BoardReads(), dontTerminalType);
}

// The terminal the door finds by asking is set on the line already open:
// the translation over the connection changes, and --caller-keys utf8
// still decodes the keys of a code-page-437 terminal, once.
TEST_F(SocketLine, TakesTheTerminalFoundByAsking) {
  const struct {
    const char* name;
    bool keysUtf8;
    CallerTerminal found;
    std::string sent;
    std::string keys;  // from a UTF-8 e acute typed
  } cases[] = {
      {"Utf8", false, CallerTerminal::utf8, "\u2500\r", "\x82"},
      {"Utf8WithUtf8Keys", true, CallerTerminal::utf8, "\u2500\r", "\x82"},
      {"Cp437", false, CallerTerminal::cp437, "\xc4\r", "\xc3\xa9"},
      {"Cp437WithUtf8Keys", true, CallerTerminal::cp437, "\xc4\r", "\x82"},
  };
  for (const auto& c : cases) {
    HostSettings settings;
    settings.askCallerTerminal = true;
    settings.callerKeysUtf8 = c.keysUtf8;
    const OpenedLine opened = PosixPortOpener(settings).Open(SocketRequest{door});
    ASSERT_NE(opened.terminal, nullptr);
    opened.terminal->Use(c.found);
    opened.line->Write("\xc4\r");
    EXPECT_EQ(BoardReads(), c.sent) << c.name;
    ASSERT_EQ(write(board, "\xc3\xa9", 2), 2);
    std::string keys;
    while (const auto key = opened.line->ReadByte()) keys.push_back(static_cast<char>(*key));
    EXPECT_EQ(keys, c.keys) << c.name;
  }
}

// A TCP connection on 127.0.0.1: the caller's end in the test, the door's
// in the line, as a board hands a door the caller's raw socket.
class TcpLine : public ::testing::Test {
 protected:
  TcpLine() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const auto at = reinterpret_cast<sockaddr*>(&address);
    if (listener >= 0 && bind(listener, at, length) == 0 && listen(listener, 1) == 0 &&
        getsockname(listener, at, &length) == 0) {
      caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (caller >= 0 && connect(caller, at, length) == 0) {
        door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      }
    }
    if (listener >= 0) close(listener);
  }
  ~TcpLine() override {
    if (caller >= 0) close(caller);
    if (door >= 0) close(door);
  }

  int UrgentInline() const {
    int value = -1;
    socklen_t size = sizeof value;
    getsockopt(door, SOL_SOCKET, SO_OOBINLINE, &value, &size);
    return value;
  }

  // The keys that come within a second, up to `last`.
  static std::string KeysUpTo(CallerLine& line, char last) {
    std::string keys;
    for (int waits = 0; waits < 100 && (keys.empty() || keys.back() != last);) {
      if (const auto key = line.ReadByte()) {
        keys.push_back(static_cast<char>(*key));
      } else {
        poll(nullptr, 0, 10);
        ++waits;
      }
    }
    return keys;
  }

  int caller = -1;
  int door = -1;
};

// A telnet client's Synch sends the IAC before the data mark as TCP urgent
// data. Taken out of the stream, it would leave the data mark as a key (a
// "≥" in the caller's ad); the board gets its socket back as it was.
TEST_F(TcpLine, TelnetKeepsTheSynchInTheStream) {
  ASSERT_GE(door, 0);
  const int before = UrgentInline();
  HostSettings settings;
  settings.telnet = true;
  {
    PosixPortOpener ports(settings);
    const OpenedLine opened = ports.Open(SocketRequest{door});
    ASSERT_EQ(send(caller, "a", 1, 0), 1);
    ASSERT_EQ(send(caller, "\xff", 1, MSG_OOB), 1);
    ASSERT_EQ(send(caller,
                   "\xf2"
                   "b",
                   2, 0),
              2);
    EXPECT_EQ(KeysUpTo(*opened.line, 'b'), "ab");
  }
  EXPECT_EQ(UrgentInline(), before);
}

}  // namespace
}  // namespace zelphoria::testing
