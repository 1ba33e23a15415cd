#pragma once
// What a caller types into a running door, screen by screen, waiting for
// each screen before the next key.

#include <array>
#include <string>

#include "door_process.h"

namespace zelphoria::testing {

using AdLines = std::array<std::string, 3>;

bool AwaitMenu(DoorProcess& door);

// The Submit letter, a category digit and three lines each ended with CR:
// the door then asks whether to keep the ad.
bool EnterAd(DoorProcess& door, int category, const AdLines& lines);

bool SubmitAd(DoorProcess& door, int category, const AdLines& lines);

}  // namespace zelphoria::testing
