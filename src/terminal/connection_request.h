#pragma once
// What the door asks of the machine to reach the caller: the kind of
// connection and its settings. Each kind is one alternative of the
// variant, and the platform opens each in a way of its own, so a new kind
// is a new alternative that the compiler then asks every opener to handle.

#include <string>
#include <variant>

namespace zelphoria {

// A serial line, 8 data bits, no parity, 1 stop bit.
struct SerialLineRequest {
  int portNumber = 1;  // COM1 or COM2
  int bitsPerSecond = 19200;
  bool keepDtr = true;  // closing leaves DTR raised, so the modem keeps the call

  bool operator==(const SerialLineRequest&) const = default;
};

// The caller on the door's standard input and output: a terminal (set raw
// while the door runs), a pair of pipes or a socket.
struct StandardStreamsRequest {
  bool operator==(const StandardStreamsRequest&) const = default;
};

// The caller on a socket descriptor the door inherited from the board.
struct SocketRequest {
  int descriptor = -1;

  bool operator==(const SocketRequest&) const = default;
};

// The caller on a connection the door makes to a board that listens for it
// (the board speaks telnet to the caller, so the bytes are plain). `host`
// is an address (IPv4, IPv6 without brackets) or "localhost"; names are
// not looked up.
struct ConnectRequest {
  std::string host = "127.0.0.1";
  int port = 0;

  bool operator==(const ConnectRequest&) const = default;
};

using ConnectionRequest =
    std::variant<SerialLineRequest, StandardStreamsRequest, SocketRequest, ConnectRequest>;

}  // namespace zelphoria
