// The door's own connection to a board that listens for it, against real
// listeners on the loopback addresses.

#include "platform/board_connection.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/door_error.h"
#include "base/unique_fd.h"
#include "platform/clock.h"
#include "platform/connection_opener.h"
#include "platform/ending_signals.h"
#include "platform/host_settings.h"

namespace zelphoria::testing {
namespace {

// A listener on a free port of one loopback address; `backlog` 0 with a
// connection already waiting leaves no room for another.
class LoopbackListener {
 public:
  explicit LoopbackListener(int family, int backlog = 1) {
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET6) {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
      v6.sin6_family = AF_INET6;
      v6.sin6_addr = in6addr_loopback;
      length = sizeof v6;
    } else {
      auto& v4 = reinterpret_cast<sockaddr_in&>(address);
      v4.sin_family = AF_INET;
      v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      length = sizeof v4;
    }
    const auto at = reinterpret_cast<sockaddr*>(&address);
    listener_.Reset(socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_.valid() || bind(listener_.get(), at, length) != 0 ||
        listen(listener_.get(), backlog) != 0 || getsockname(listener_.get(), at, &length) != 0) {
      listener_.Reset();
      return;
    }
    port_ = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                     : reinterpret_cast<sockaddr_in&>(address).sin_port);
  }

  bool listening() const { return listener_.valid(); }
  int port() const { return port_; }
  // The door's connection, once it is there.
  UniqueFd Accept() const {
    pollfd watch{listener_.get(), POLLIN, 0};
    if (poll(&watch, 1, 2000) != 1) return {};
    return UniqueFd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  void Close() { listener_.Reset(); }

 private:
  UniqueFd listener_;
  int port_ = 0;
};

std::string ReadSome(int fd) {
  pollfd watch{fd, POLLIN, 0};
  if (poll(&watch, 1, 2000) != 1) return "";
  char buffer[256];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : "";
}

// Fills the queue of a listener of backlog 0 that never accepts: the
// kernel then drops further attempts, which would wait for ever.
std::vector<UniqueFd> FillQueue(const LoopbackListener& listener) {
  std::vector<UniqueFd> waiting;
  for (int count = 0; count < 2; ++count) {
    waiting.emplace_back(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(listener.port()));
    connect(waiting.back().get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  return waiting;
}

// The next byte from the board, waiting up to two seconds for it.
std::optional<unsigned char> NextByte(CallerLine& line) {
  for (int waits = 0; waits < 200; ++waits) {
    if (const auto byte = line.ReadByte()) return byte;
    poll(nullptr, 0, 10);
  }
  return std::nullopt;
}

// The board speaks telnet to the caller, so the door's bytes are plain both
// ways; the board's close is a hang-up, and the door's is seen by the board.
TEST(BoardConnection, PlainBytesBothWaysAndTheBoardsCloseIsAHangUp) {
  const struct {
    int family;
    std::string host;
    std::string shown;  // as the line names the board's end, "PORT" for its port
  } cases[] = {
      {AF_INET, "127.0.0.1", "(connection to 127.0.0.1:PORT)"},
      {AF_INET, "localhost", "(connection to localhost:PORT)"},
      {AF_INET6, "::1", "(connection to [::1]:PORT)"},
  };
  for (const auto& c : cases) {
    LoopbackListener board(c.family);
    if (!board.listening()) {
      ADD_FAILURE() << "cannot listen for " << c.host;
      continue;
    }
    PosixPortOpener ports(HostSettings{});
    OpenedLine opened = ports.Open(ConnectRequest{c.host, board.port()});
    const UniqueFd door = board.Accept();
    ASSERT_TRUE(door.valid()) << c.host;
    std::string name = c.shown;
    name.replace(name.find("PORT"), 4, std::to_string(board.port()));
    EXPECT_EQ(opened.line->name(), name);

    opened.line->Write("\xff\xc4menu\r");
    EXPECT_EQ(ReadSome(door.get()), "\xff\xc4menu\r") << c.host;
    ASSERT_EQ(write(door.get(), "\xff\x82q", 3), 3);
    EXPECT_EQ(NextByte(*opened.line), 0xff);
    EXPECT_EQ(NextByte(*opened.line), 0x82);
    EXPECT_EQ(NextByte(*opened.line), 'q');

    shutdown(door.get(), SHUT_WR);
    try {
      NextByte(*opened.line);
      ADD_FAILURE() << "no hang-up from " << c.host;
    } catch (const LineHungUp& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
    opened = OpenedLine{};
    EXPECT_EQ(ReadSome(door.get()), "") << "the door's end is closed with the line";
  }
}

// A reset is the connection's own way to hang up: the caller's line must
// take it for one, as a terminal takes EIO, not for a fault of the line.
TEST(BoardConnection, TheBoardsResetIsAHangUp) {
  LoopbackListener board(AF_INET);
  ASSERT_TRUE(board.listening());
  PosixPortOpener ports(HostSettings{});
  OpenedLine opened = ports.Open(ConnectRequest{"127.0.0.1", board.port()});
  UniqueFd door = board.Accept();
  ASSERT_TRUE(door.valid());
  const linger abort{1, 0};  // close with a reset instead of an end of stream
  ASSERT_EQ(setsockopt(door.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  door.Reset();
  try {
    NextByte(*opened.line);
    ADD_FAILURE() << "no hang-up";
  } catch (const LineHungUp& error) {
    EXPECT_NE(std::string(error.what()).find("the line hung up (Connection reset by peer)"),
              std::string::npos)
        << error.what();
  }
}

TEST(BoardConnection, RefusedOrNotAcceptedInTimeNamesTheBoardAndWhy) {
  LoopbackListener closed(AF_INET);
  closed.Close();
  LoopbackListener full(AF_INET, 0);
  const std::vector<UniqueFd> waiting = FillQueue(full);
  const struct {
    std::string host;
    int port;
    std::string reason;
  } cases[] = {
      {"127.0.0.1", closed.port(),
       "connect to the board at 127.0.0.1:" + std::to_string(closed.port()) +
           ": Connection refused"},
      {"localhost", closed.port(),
       "connect to the board at localhost:" + std::to_string(closed.port()) +
           ": Connection refused"},
      {"127.0.0.1", full.port(),
       "connect to the board at 127.0.0.1:" + std::to_string(full.port()) +
           ": not accepted within 0.3 seconds"},
      {"1.2.3.4.5", 2323,
       "connect to the board at 1.2.3.4.5:2323: \"1.2.3.4.5\" is no address (Name or service not "
       "known)"},
  };
  for (const auto& c : cases) {
    const double start = MonotonicNow();
    try {
      ConnectToBoard(ConnectRequest{c.host, c.port}, nullptr, 0.3);
      ADD_FAILURE() << "connected to " << c.host << ":" << c.port;
    } catch (const ConnectionUnavailable& error) {
      EXPECT_EQ(error.what(), c.reason);
    }
    EXPECT_LT(MonotonicNow() - start, 1.0) << "the wait is bounded";
  }
}

// A board's SIGTERM while it has not accepted yet ends the wait at once.
TEST(BoardConnection, SignalEndsTheWaitForTheBoard) {
  LoopbackListener full(AF_INET, 0);
  const std::vector<UniqueFd> waiting = FillQueue(full);
  const EndingSignals signals;
  std::thread terminate([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGTERM);
  });
  const double start = MonotonicNow();
  try {
    ConnectToBoard(ConnectRequest{"127.0.0.1", full.port()}, &signals, 5.0);
    ADD_FAILURE() << "connected";
  } catch (const LineWriteInterrupted& interrupted) {
    EXPECT_EQ(interrupted.signal, SIGTERM);
  }
  terminate.join();
  EXPECT_LT(MonotonicNow() - start, 2.0);
}

}  // namespace
}  // namespace zelphoria::testing
