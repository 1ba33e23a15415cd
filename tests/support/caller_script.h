#pragma once
// What a caller types into a running door, screen by screen, waiting for
// each screen before the next key.

#include <array>
#include <string>

#include "door_process.h"

namespace zelphoria::testing {

using AdLines = std::array<std::string, 3>;

inline bool AwaitMenu(DoorProcess& door) { return door.AwaitCaller("Remove Ad"); }

// The Submit letter, a category digit and three lines each ended with CR:
// the door then asks whether to keep the ad.
inline bool EnterAd(DoorProcess& door, int category, const AdLines& lines) {
  door.Send("s");
  if (!door.AwaitCaller("Categories")) return false;
  door.Send(std::to_string(category));
  if (!door.AwaitCaller("now.")) return false;
  for (const std::string& line : lines) door.Send(line + "\r");
  return door.AwaitCaller("(Y/n)?");
}

inline bool SubmitAd(DoorProcess& door, int category, const AdLines& lines) {
  if (!EnterAd(door, category, lines)) return false;
  door.Send("y");
  return AwaitMenu(door);
}

}  // namespace zelphoria::testing
