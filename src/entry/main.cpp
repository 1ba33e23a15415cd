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
#include <utility>
#include <vector>

#include "base/door_error.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "door/command_line.h"
#include "door/door_settings.h"
#include "door/start_door.h"
#include "kit/run_settings.h"
#include "kit/sysop_command_line.h"
#include "kit/sysop_commands.h"
#include "platform/clock.h"
#include "platform/event_log.h"
#include "platform/host_settings.h"
#include "platform/inherited_descriptors.h"
#include "platform/own_terminal.h"
#include "platform/posix_machine.h"
#include "platform/standard_error_log.h"
#include "terminal/console_screen.h"

namespace {

// Exit status for a failure that escaped the door's own error report.
constexpr int unexpectedFailureStatus = 70;

// The connection --stdio, --socket or --connect names; none: the drop
// file's.
std::optional<zelphoria::ConnectionRequest> CommandLineConnection(
    const zelphoria::CommandLine& commandLine) {
  if (commandLine.standardStreams) return zelphoria::StandardStreamsRequest{};
  if (commandLine.socketDescriptor) return zelphoria::SocketRequest{*commandLine.socketDescriptor};
  if (commandLine.connectTo) return *commandLine.connectTo;
  return std::nullopt;
}

// `callerOnOwnTerminal`: the board handed the caller over on this
// terminal. It is then the caller's line alone: no console is painted on
// it and no keyboard reads it; the port gives it back in the modes it had.
zelphoria::RunEnd RunDoor(const zelphoria::RunSettings& run, bool callerOnOwnTerminal,
                          const zelphoria::CommandLine& commandLine,
                          zelphoria::StandardErrorLog& log, zelphoria::EventLog* events,
                          zelphoria::InheritedDescriptors inherited) {
  using namespace zelphoria;
  const HostSettings& settings = run.host;
  PosixMachine machine(settings, callerOnOwnTerminal, std::move(inherited),
                       [&log, events] { log.Divert(events); });
  ConsoleScreen console;
  SystemClock clock;
  Host host{console,
            machine,
            clock,
            std::filesystem::current_path(),
            commandLine.dropFile,
            settings.nodeNumber,
            run.sysopLevel,
            &log,
            events,
            CommandLineConnection(commandLine),
            settings.askCallerTerminal,
            settings.callerTerminalNamed ? std::optional(settings.callerTerminal) : std::nullopt};
  return StartDoor(host);
}

// A command line that is refused: what was wrong, and the usage.
int RefuseCommandLine(const std::string& refusal) {
  std::fprintf(stderr, "zelphoria: %s\n%s", refusal.c_str(), zelphoria::UsageText().c_str());
  return zelphoria::usageErrorStatus;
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
      return RefuseCommandLine(commandLine.refusal);
    default:  // the door's run
      return std::nullopt;
  }
}

// The sysop's log into `events`: the settings' (--log, the settings
// file's, ZELPHORIA_LOG); none without one. A log the door makes is shared
// as the files of `dataDirectory` are, so that the doors of every user of
// the group can write it.
void OpenEventLog(const zelphoria::HostSettings& settings,
                  const std::filesystem::path& dataDirectory, zelphoria::ErrorLog& log,
                  std::optional<zelphoria::FileEventLog>& events) {
  const zelphoria::NodeDirectory files(dataDirectory);
  // A data directory that cannot be listed leaves the log as it was made:
  // the run itself says what is wrong with the directory.
  const auto sharedMode = [&files](mode_t mode) {
    try {
      return files.SharedMode(mode);
    } catch (const zelphoria::DoorError&) {
      return mode;
    }
  };
  if (!settings.logFile.empty()) {
    events.emplace(settings.logFile, log, zelphoria::FileEventLog::TimeSource{}, sharedMode);
  }
}

// A settings file the door cannot go by: the door does not start, and
// says why on the board's log and the sysop's.
int RefuseToStart(const std::string& fault, zelphoria::StandardErrorLog& log,
                  zelphoria::EventLog* events) {
  zelphoria::RecordEvent(events, "error report: " + fault);
  log.NoteRecorded(fault);
  zelphoria::RecordEvent(events,
                         "end of run, status " + std::to_string(zelphoria::settingsFaultStatus));
  log.WriteHeld();
  return zelphoria::settingsFaultStatus;
}

// Whether the board gave the caller's line as standard error too, as far
// as the command line and the environment tell; a connection the drop file
// names is told when it opens.
bool StandardErrorIsTheCallers(const zelphoria::CommandLine& commandLine,
                               bool callerOnOwnTerminal) {
  if (commandLine.socketDescriptor) {
    return zelphoria::StandardErrorIsOneOf({*commandLine.socketDescriptor});
  }
  return callerOnOwnTerminal && zelphoria::StandardErrorIsOneOf({STDIN_FILENO, STDOUT_FILENO});
}

#ifdef ZELPHORIA_STATIC
// A static door reads /etc/passwd alone: the C library's other sources of
// users are modules of the machine's own C library, which a static program
// cannot load safely (it crashed in one).
std::string LoginNameOf(uid_t uid) {
  std::FILE* users = std::fopen("/etc/passwd", "re");
  if (users == nullptr) return {};
  std::string name;
  while (const passwd* user = fgetpwent(users)) {
    if (user->pw_uid == uid && user->pw_name != nullptr) {
      name = user->pw_name;
      break;
    }
  }
  std::fclose(users);
  return name;
}
#else
std::string LoginNameOf(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr && user->pw_name != nullptr ? user->pw_name : "";
}
#endif

// Who ran a sysop's command, as the log names them: the user's login name.
std::string ShellUser() {
  if (std::string name = LoginNameOf(geteuid()); !name.empty()) return name;
  return "user " + std::to_string(geteuid());
}

// The sysop's commands run from the shell and print what they did. Of the
// settings file they take the log alone: the commands that log what they
// change do not run on a file with a fault, since their lines would go
// elsewhere than the sysop asked; --check reports the fault.
int RunSysopCommand(const zelphoria::SysopCommandLine& commandLine, zelphoria::ErrorLog& log) {
  using Command = zelphoria::SysopCommandLine::Command;
  if (commandLine.command == Command::refuse) return RefuseCommandLine(commandLine.refusal);
  zelphoria::SystemClock clock;
  // The board entries touch no data file and log nothing.
  const bool printsAnEntry = commandLine.command == Command::showBoardEntry ||
                             commandLine.command == Command::listBoards ||
                             commandLine.command == Command::showBoardFile;
  const std::filesystem::path directory =
      commandLine.dataDirectory.value_or(std::filesystem::current_path());
  const zelphoria::SettingsFile file =
      printsAnEntry ? zelphoria::SettingsFile{} : zelphoria::ReadSettingsFile(directory);
  const bool logsChanges =
      commandLine.command == Command::removeAd || commandLine.command == Command::purgeAds;
  if (file.fault && logsChanges) {
    std::fprintf(stderr, "zelphoria: %s; nothing was changed\n", file.FaultText().c_str());
    return zelphoria::sysopCommandFailedStatus;
  }
  std::optional<zelphoria::FileEventLog> events;
  zelphoria::CommandLine logOnly;
  logOnly.logFile = commandLine.logFile;
  if (!printsAnEntry) {
    OpenEventLog(
        zelphoria::CombineSettings(zelphoria::ReadHostSettings(zelphoria::ProcessEnvironment),
                                   file.settings, logOnly)
            .host,
        directory, log, events);
  }
  if (events) events->SetCaller("shell", ShellUser());
  // A --with-lock that runs this command holds the store's lock for it.
  const zelphoria::InheritedLock inherited = zelphoria::ParseInheritedLock(
      zelphoria::ProcessEnvironment(zelphoria::inheritedLockVariable).value_or(""));
  const zelphoria::SysopCommandRun run = zelphoria::RunSysopCommand(
      commandLine, zelphoria::SystemFiles(), clock, events ? &*events : nullptr, inherited);
  std::fputs(run.output.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(run.errors.c_str(), stderr);
  return run.status;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the door opens anything of its own.
  zelphoria::InheritedDescriptors inherited = zelphoria::InheritedDescriptors::OpenAtStart();
  // A reader that has gone away (stderr piped to a closed log) makes a write
  // fail with EPIPE, an error like any other, instead of killing the door
  // before it restores the port and the terminal.
  signal(SIGPIPE, SIG_IGN);
  // A terminal on stderr shows the operator's or the caller's screen: notes
  // wait until the run is over and the terminal given back.
  zelphoria::StandardErrorLog log(isatty(STDERR_FILENO) != 0);
  // After the log, so it is gone first; a diverted log holds nothing.
  std::optional<zelphoria::FileEventLog> events;
  // The run's objects are gone by the time a handler here runs, so the
  // terminal is already restored when the report is printed.
  try {
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (const auto sysopCommand = zelphoria::ParseSysopCommandLine(arguments)) {
      return RunSysopCommand(*sysopCommand, log);
    }
    const zelphoria::CommandLine commandLine = zelphoria::ParseCommandLine(arguments);
    if (const auto status = AnswerCommandLine(commandLine)) return *status;
    // A settings file with a fault gives nothing: the run reports it once
    // the log and standard error are known, and does not start.
    const std::filesystem::path dataDirectory = std::filesystem::current_path();
    const zelphoria::SettingsFile file = zelphoria::ReadSettingsFile(dataDirectory);
    const zelphoria::RunSettings run = zelphoria::CombineSettings(
        zelphoria::ReadHostSettings(zelphoria::ProcessEnvironment), file.settings, commandLine);
    const zelphoria::HostSettings& settings = run.host;
    OpenEventLog(settings, dataDirectory, log, events);
    // With --stdio, standard output is the caller's whatever it is.
    const bool callerOnOwnTerminal =
        commandLine.standardStreams || zelphoria::CallerLineIsTerminalOn(settings, STDOUT_FILENO);
    if (StandardErrorIsTheCallers(commandLine, callerOnOwnTerminal)) {
      log.Divert(events ? &*events : nullptr);
    }
    for (const std::string& warning : settings.warnings) log.Note(warning);
    if (file.fault) return RefuseToStart(file.FaultText(), log, events ? &*events : nullptr);
    // The console already shows the report when it is painted on the
    // terminal that stderr is; otherwise the board's log gets it too.
    const bool consoleShowsIt =
        !callerOnOwnTerminal && isatty(STDOUT_FILENO) && isatty(STDERR_FILENO);
    const zelphoria::RunEnd end = RunDoor(run, callerOnOwnTerminal, commandLine, log,
                                          events ? &*events : nullptr, std::move(inherited));
    log.WriteHeld();
    // A drop file the command line named, or a board that refused the
    // door's connection, is the board's to log, even when the console
    // showed the message. The sysop's log has the run's end already, so a
    // diverted log needs it no more.
    const bool forTheBoard = end.status == zelphoria::dropFileNotReadStatus ||
                             end.status == zelphoria::connectionUnavailableStatus;
    if (!end.message.empty() && (!consoleShowsIt || forTheBoard) && !log.diverted()) {
      std::fprintf(stderr, "zelphoria: %s\n", end.message.c_str());
    }
    return end.status;
  } catch (const std::exception& error) {
    log.Note(error.what());
  } catch (...) {
    log.Note("an unknown failure ended the run");
  }
  log.WriteHeld();
  return unexpectedFailureStatus;
}
