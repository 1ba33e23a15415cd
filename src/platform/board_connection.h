#pragma once
// The door's own connection to a board that listens for it, such as on a
// port the board names in the door's arguments.

#include <string>

#include "base/unique_fd.h"
#include "platform/ending_signals.h"
#include "terminal/connection_request.h"

namespace zelphoria {

// How long the board may take to accept: a listener on this machine
// answers at once, and the board gives up on a door that never comes.
inline constexpr double connectSeconds = 5.0;

// "127.0.0.1:2323", "[::1]:2323": the board's end as reports name it.
std::string BoardAddressText(const ConnectRequest& request);

// Connects to the board at the request's address; "localhost" is the
// loopback address of either kind, and no name is looked up. Throws
// ConnectionUnavailable naming the address and the reason when it is
// refused, unreachable or not accepted within `waitSeconds`, and
// LineWriteInterrupted when an ending signal (watched when given) comes
// meanwhile.
UniqueFd ConnectToBoard(const ConnectRequest& request, const EndingSignals* signals = nullptr,
                        double waitSeconds = connectSeconds);

}  // namespace zelphoria
