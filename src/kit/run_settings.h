#pragma once
// The settings a run goes by: the environment's, over them the settings
// file's, over those the command line's.

#include <optional>

#include "door/command_line.h"
#include "door/door_settings.h"
#include "platform/host_settings.h"

namespace zelphoria {

struct RunSettings {
  HostSettings host;  // its logFile: --log, else the file's, else ZELPHORIA_LOG
  std::optional<int> sysopLevel;
};

RunSettings CombineSettings(HostSettings environment, const DoorSettings& file,
                            const CommandLine& commandLine);

}  // namespace zelphoria
