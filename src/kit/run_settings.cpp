#include "kit/run_settings.h"

#include <utility>

namespace zelphoria {

RunSettings CombineSettings(HostSettings environment, const DoorSettings& file,
                            const CommandLine& commandLine) {
  RunSettings run{std::move(environment), commandLine.sysopLevel};
  HostSettings& host = run.host;
  if (!run.sysopLevel) run.sysopLevel = file.sysopLevel;
  if (commandLine.lineDevice) {
    host.com1Device = *commandLine.lineDevice;
    host.com2Device = *commandLine.lineDevice;
  } else {
    if (file.com1Device) host.com1Device = *file.com1Device;
    if (file.com2Device) host.com2Device = *file.com2Device;
  }
  if (commandLine.callerTerminal) {
    host.callerTerminal = *commandLine.callerTerminal;
    host.askCallerTerminal = commandLine.askCallerTerminal;
    host.callerTerminalNamed = true;
  } else if (file.callerTerminal) {
    host.callerTerminal = *file.callerTerminal;
    host.askCallerTerminal = file.askCallerTerminal;
    host.callerTerminalNamed = true;
  }
  if (commandLine.logFile) {
    host.logFile = commandLine.logFile->string();
  } else if (file.logFile) {
    host.logFile = file.logFile->string();
  }
  // --telnet has no "no": without it, the file decides.
  host.telnet = commandLine.telnet || file.telnet.value_or(false);
  const auto keys = commandLine.callerKeys ? commandLine.callerKeys : file.callerKeys;
  host.callerKeysUtf8 = keys == CallerTerminal::utf8;
  return run;
}

}  // namespace zelphoria
