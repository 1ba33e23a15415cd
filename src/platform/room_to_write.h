#pragma once
// The wait of a caller's line for room to write: the serial port and the
// plain connections wait alike, with the same stall limit and signals.

#include <functional>
#include <string>

#include "platform/ending_signals.h"

namespace zelphoria {

// "30", "0.25": the shortest text that reads back as `seconds`.
std::string SecondsText(double seconds);

// Waits until `fd` takes bytes again; "" when it does, else why the write
// fails: the line hung up, the wait itself failed, or the line took no
// bytes for `stallLimit` seconds. An ending signal throws
// LineWriteInterrupted at once. Every tenth of a second `eachTurn` gets the
// seconds waited, and may give a reason of its own to fail.
std::string AwaitRoomToWrite(int fd, const EndingSignals* signals, double stallLimit,
                             const std::function<std::string(double waited)>& eachTurn = {});

}  // namespace zelphoria
