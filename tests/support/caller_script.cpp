#include "caller_script.h"

namespace zelphoria::testing {

bool AwaitMenu(DoorProcess& door) { return door.AwaitCaller("Remove Ad"); }

bool EnterAd(DoorProcess& door, int category, const AdLines& lines) {
  door.Send("s");
  if (!door.AwaitCaller("Categories")) return false;
  door.Send(std::to_string(category));
  if (!door.AwaitCaller("now.")) return false;
  for (const std::string& line : lines) door.Send(line + "\r");
  return door.AwaitCaller("(Y/n)?");
}

bool SubmitAd(DoorProcess& door, int category, const AdLines& lines) {
  if (!EnterAd(door, category, lines)) return false;
  door.Send("y");
  return AwaitMenu(door);
}

}  // namespace zelphoria::testing
