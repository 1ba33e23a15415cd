#include "platform/board_connection.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "base/door_error.h"
#include "platform/room_to_write.h"

namespace zelphoria {

namespace {

// The addresses to try: the literal itself, or both loopbacks for
// localhost, IPv4 first as boards listen there.
std::vector<std::string> Literals(const std::string& host) {
  if (host == "localhost") return {"127.0.0.1", "::1"};
  return {host};
}

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// Numeric only: a name is never sent to a resolver.
AddressList NumericAddresses(const std::string& literal, int port, std::string& failure) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(literal.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (error != 0) {
    failure = "\"" + literal + "\" is no address (" + gai_strerror(error) + ")";
    return nullptr;
  }
  return AddressList(found);
}

// One attempt; the socket when connected, else `failure` says why.
UniqueFd ConnectTo(const addrinfo& address, const EndingSignals* signals, double waitSeconds,
                   std::string& failure) {
  UniqueFd socket(
      ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    failure = std::strerror(errno);
    return {};
  }
  if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0) return socket;
  if (errno != EINPROGRESS) {
    failure = std::strerror(errno);
    return {};
  }
  // A connection under way is writable once it is made or has failed.
  const auto givenUp = [waitSeconds](double waited) {
    return waited > waitSeconds ? "not accepted within " + SecondsText(waitSeconds) + " seconds"
                                : std::string();
  };
  const std::string reason = AwaitRoomToWrite(socket.get(), signals, waitSeconds + 1.0, givenUp);
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
  if (error != 0) {
    failure = std::strerror(error);
  } else if (!reason.empty()) {
    failure = reason;
  } else {
    return socket;
  }
  return {};
}

}  // namespace

std::string BoardAddressText(const ConnectRequest& request) {
  const bool ipv6 = request.host.find(':') != std::string::npos;
  return (ipv6 ? "[" + request.host + "]" : request.host) + ":" + std::to_string(request.port);
}

UniqueFd ConnectToBoard(const ConnectRequest& request, const EndingSignals* signals,
                        double waitSeconds) {
  std::string failure;
  for (const std::string& literal : Literals(request.host)) {
    const AddressList addresses = NumericAddresses(literal, request.port, failure);
    for (const addrinfo* address = addresses.get(); address != nullptr;
         address = address->ai_next) {
      if (UniqueFd socket = ConnectTo(*address, signals, waitSeconds, failure); socket.valid()) {
        return socket;
      }
    }
  }
  throw ConnectionUnavailable("connect to the board at " + BoardAddressText(request) + ": " +
                              failure);
}

}  // namespace zelphoria
