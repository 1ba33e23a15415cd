#pragma once
// The wait of a caller's line for room to write, and how its failures are
// told: the serial port and the plain connections wait and fail alike, with
// the same stall limit and signals.

#include <functional>
#include <string>
#include <string_view>

#include "platform/ending_signals.h"

namespace zelphoria {

// The reason of a line whose other end went away; a reason that begins so
// is a hang-up.
inline constexpr std::string_view hungUpReason = "the line hung up";

// Whether the errno of a failed read or write says the other end went away.
using HangUpRule = bool (*)(int error);

// Why a read or a write on a line failed, hungUpReason first when `hungUp`
// takes the error for a hang-up.
std::string LineFailureReason(int error, HangUpRule hungUp);

// Ends `operation` on the caller's line `name` for `reason`: LineHungUp for
// a hang-up, else DoorError.
[[noreturn]] void FailOnLine(const std::string& operation, const std::string& name,
                             const std::string& reason);

// "30", "0.25": the shortest text that reads back as `seconds`.
std::string SecondsText(double seconds);

// Waits until `fd` takes bytes again; "" when it does, else why the write
// fails: hungUpReason, the wait itself failed, or the line took no
// bytes for `stallLimit` seconds. An ending signal throws
// LineWriteInterrupted at once. Every tenth of a second `eachTurn` gets the
// seconds waited, and may give a reason of its own to fail.
std::string AwaitRoomToWrite(int fd, const EndingSignals* signals, double stallLimit,
                             const std::function<std::string(double waited)>& eachTurn = {});

}  // namespace zelphoria
