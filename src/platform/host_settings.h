#pragma once
// What the environment says about the host. The entry reads it once, and
// the platform objects get the plain values; nothing else reads the
// environment.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "terminal/console_painter.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria {

struct HostSettings {
  // The devices of COM1 and COM2 (ZELPHORIA_COM1, ZELPHORIA_COM2): a USB
  // adapter or a pseudo-terminal in place of the first two serial ports.
  std::string com1Device = "/dev/ttyS0";
  std::string com2Device = "/dev/ttyS1";
  // The colours the operator's terminal announces (COLORTERM).
  ColorDepth colorDepth = ColorDepth::standard;
  // The caller's terminal (ZELPHORIA_CALLER_TERMINAL): "utf8" for a UTF-8
  // VT-style one, "ascii" for one without ANSI, else the default ANSI-BBS
  // stream. `callerTerminalNamed`: a terminal was named, so the drop file's
  // word on ANSI does not count.
  CallerTerminal callerTerminal = CallerTerminal::cp437;
  // "auto" there: the door asks the terminal before the first screen, on
  // the line as callerTerminal sets it.
  bool askCallerTerminal = false;
  bool callerTerminalNamed = false;
  // What the environment gave that the door does not take, and what it
  // does instead; for the board's log.
  std::vector<std::string> warnings;
  // The operator's terminal type (TERM), for what terminfo tells of it;
  // empty when it is not set.
  std::string terminalType;
  // The node the board runs the door for (SBBSNNUM), which names the
  // DORINFOn.DEF looked for in a drop-file directory; 0 when none is given.
  int nodeNumber = 0;
  // The sysop's log (ZELPHORIA_LOG), for boards where an option is
  // awkward; --log and the settings file win over it. Empty: no log.
  std::string logFile;

  // What the command line or the settings file says, never the
  // environment: the door speaks telnet on the caller's connection
  // (--telnet); the caller's keys come as UTF-8 while the door's bytes go
  // out as they are (--caller-keys utf8).
  bool telnet = false;
  bool callerKeysUtf8 = false;

  // The device of COM1 or COM2.
  const std::string& PortDevice(int portNumber) const {
    return portNumber == 2 ? com2Device : com1Device;
  }
};

// A variable's value; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// An empty variable counts as one not set.
HostSettings ReadHostSettings(const EnvironmentLookup& environment);

// The process's own environment, for the entry.
std::optional<std::string> ProcessEnvironment(const std::string& name);

}  // namespace zelphoria
