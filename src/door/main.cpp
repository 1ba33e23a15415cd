// The door's entry on Linux: reads the environment once, wires the real
// machine and runs the start-up. Everything that must be restored (the port's
// line modes, the keyboard's terminal modes, the painted console, the
// signal mask) is an object of RunDoor or of the run, so every way out of
// the run unwinds through their destructors.

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "data/store_lock.h"
#include "door/command_line.h"
#include "door/start_door.h"
#include "kit/sysop_commands.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/host_settings.h"
#include "platform/own_terminal.h"
#include "platform/posix_machine.h"
#include "platform/standard_error_log.h"
#include "terminal/console_screen.h"

namespace {

// Exit status for a failure that escaped the door's own error report.
constexpr int unexpectedFailureStatus = 70;

// The connection --stdio or --socket names; none: the drop file's.
std::optional<zelphoria::ConnectionRequest> CommandLineConnection(
    const zelphoria::CommandLine& commandLine) {
  if (commandLine.standardStreams) return zelphoria::StandardStreamsRequest{};
  if (commandLine.socketDescriptor) return zelphoria::SocketRequest{*commandLine.socketDescriptor};
  return std::nullopt;
}

// `callerOnOwnTerminal`: the board handed the caller over on this
// terminal. It is then the caller's line alone: no console is painted on
// it and no keyboard reads it; the port gives it back in the modes it had.
zelphoria::RunEnd RunDoor(const zelphoria::HostSettings& settings, bool callerOnOwnTerminal,
                          const zelphoria::CommandLine& commandLine, zelphoria::ErrorLog& log,
                          zelphoria::EventLog* events) {
  using namespace zelphoria;
  PosixMachine machine(settings, callerOnOwnTerminal);
  ConsoleScreen console;
  SystemClock clock;
  Host host{console,
            machine,
            clock,
            std::filesystem::current_path(),
            commandLine.dropFile,
            settings.nodeNumber,
            commandLine.sysopLevel,
            &log,
            events,
            CommandLineConnection(commandLine)};
  return StartDoor(host);
}

// --help and --version answer without touching a file; any other option
// is refused. Returns the exit status, or nullopt when the door runs.
std::optional<int> AnswerCommandLine(const zelphoria::CommandLine& commandLine) {
  using Action = zelphoria::CommandLine::Action;
  switch (commandLine.action) {
    case Action::showHelp:
      std::fputs(zelphoria::UsageText().c_str(), stdout);
      return 0;
    case Action::showVersion:
      std::fputs(zelphoria::VersionText().c_str(), stdout);
      return 0;
    case Action::refuse:
      std::fprintf(stderr, "zelphoria: %s\n%s", commandLine.refusal.c_str(),
                   zelphoria::UsageText().c_str());
      return zelphoria::usageErrorStatus;
    default:  // the door's run, or a sysop's command
      return std::nullopt;
  }
}

// What the command line says of the caller's line wins over the
// environment.
zelphoria::HostSettings WithCommandLine(zelphoria::HostSettings settings,
                                        const zelphoria::CommandLine& commandLine) {
  if (commandLine.lineDevice) {
    settings.com1Device = *commandLine.lineDevice;
    settings.com2Device = *commandLine.lineDevice;
  }
  if (commandLine.callerTerminal) settings.callerTerminal = *commandLine.callerTerminal;
  settings.telnet = commandLine.telnet;
  settings.callerKeysUtf8 = commandLine.callerKeysUtf8;
  return settings;
}

// The sysop's log: --log, else ZELPHORIA_LOG; none without either.
std::optional<zelphoria::FileEventLog> OpenEventLog(const zelphoria::CommandLine& commandLine,
                                                    const zelphoria::HostSettings& settings,
                                                    zelphoria::ErrorLog& log) {
  std::optional<zelphoria::FileEventLog> events;
  if (commandLine.logFile) {
    events.emplace(*commandLine.logFile, log);
  } else if (!settings.logFile.empty()) {
    events.emplace(settings.logFile, log);
  }
  return events;
}

// Who ran a sysop's command, as the log names them: the user's login name.
std::string ShellUser() {
  if (const passwd* user = getpwuid(geteuid()); user != nullptr && user->pw_name != nullptr) {
    return user->pw_name;
  }
  return "user " + std::to_string(geteuid());
}

// The sysop's commands run from the shell and print what they did.
int RunSysopCommand(const zelphoria::CommandLine& commandLine, zelphoria::ErrorLog& log) {
  zelphoria::SystemClock clock;
  auto events =
      OpenEventLog(commandLine, zelphoria::ReadHostSettings(zelphoria::ProcessEnvironment), log);
  if (events) events->SetCaller("shell", ShellUser());
  // A --with-lock that runs this command holds the store's lock for it.
  const zelphoria::InheritedLock inherited = zelphoria::ParseInheritedLock(
      zelphoria::ProcessEnvironment(zelphoria::inheritedLockVariable).value_or(""));
  const zelphoria::SysopCommandRun run =
      zelphoria::RunSysopCommand(commandLine, clock, events ? &*events : nullptr, inherited);
  std::fputs(run.output.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(run.errors.c_str(), stderr);
  return run.status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that has gone away (stderr piped to a closed log) makes a write
  // fail with EPIPE, an error like any other, instead of killing the door
  // before it restores the port and the terminal.
  signal(SIGPIPE, SIG_IGN);
  // A terminal on stderr shows the operator's or the caller's screen: notes
  // wait until the run is over and the terminal given back.
  zelphoria::StandardErrorLog log(isatty(STDERR_FILENO) != 0);
  // The run's objects are gone by the time a handler here runs, so the
  // terminal is already restored when the report is printed.
  try {
    const zelphoria::CommandLine commandLine = zelphoria::ParseCommandLine(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
    if (const auto status = AnswerCommandLine(commandLine)) return *status;
    if (zelphoria::IsSysopCommand(commandLine.action)) return RunSysopCommand(commandLine, log);
    const auto settings =
        WithCommandLine(zelphoria::ReadHostSettings(zelphoria::ProcessEnvironment), commandLine);
    auto events = OpenEventLog(commandLine, settings, log);
    // With --stdio, standard output is the caller's whatever it is.
    const bool callerOnOwnTerminal =
        commandLine.standardStreams || zelphoria::CallerLineIsTerminalOn(settings, STDOUT_FILENO);
    // The console already shows the report when it is painted on the
    // terminal that stderr is; otherwise the board's log gets it too.
    const bool consoleShowsIt =
        !callerOnOwnTerminal && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
    const zelphoria::RunEnd end =
        RunDoor(settings, callerOnOwnTerminal, commandLine, log, events ? &*events : nullptr);
    log.WriteHeld();
    if (!end.message.empty() && !consoleShowsIt) {
      std::fprintf(stderr, "zelphoria: %s\n", end.message.c_str());
    }
    return end.status;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "zelphoria: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "zelphoria: an unknown failure ended the run\n");
  }
  return unexpectedFailureStatus;
}
