#include "door/start_door.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/door_error.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/expiry_purge.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "door/caller_terminal_probe.h"
#include "door/door_context.h"
#include "door/drop_file.h"
#include "door/screens/screens.h"
#include "door/terminal_channel.h"
#include "terminal/console_screen.h"
#include "terminal/host.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria {

void FreshStarts::NoteRewrite(std::string_view fileName) {
  auto entry = rewrites_.find(fileName);
  if (entry == rewrites_.end()) entry = rewrites_.emplace(std::string(fileName), 0).first;
  if (++entry->second < maxRewritesPerFile) return;
  throw DoorError("start the door: " + (directory_ / entry->first).string() + " was written with " +
                  "its defaults " + std::to_string(entry->second) +
                  " times and never read back; the directory does not keep what is written to it");
}

namespace {

constexpr double secondsPerMinute = 60.0;

// The tables of one attempt at loading the data files; a fresh start begins
// with new, empty ones.
struct DataTables {
  LanguageTable language;
  CategoryTable categories;
  AdStore ads;
  FileStamp adsStamp;
};

// The language file, then the categories, then the ads, which the categories
// shape. Returns the file that was just written with its defaults (start-up
// must begin again), or nullopt when all three loaded. `whileWaiting` is
// called while a missing or damaged store waits for the lock to be written.
std::optional<std::string_view> LoadDataFiles(const NodeDirectory& files, DataTables& tables,
                                              const std::function<void()>& whileWaiting) {
  if (LoadLanguageTable(files, tables.language) == LoadResult::defaultsWritten) {
    return languageFileName;
  }
  if (LoadCategoryTable(files, tables.categories) == LoadResult::defaultsWritten) {
    return categoryFileName;
  }
  if (LoadAdStore(files, tables.categories, tables.ads, tables.adsStamp, whileWaiting) ==
      LoadResult::defaultsWritten) {
    return adStoreFileName;
  }
  return std::nullopt;
}

std::unique_ptr<DataTables> LoadWithFreshStarts(const NodeDirectory& files,
                                                const std::function<void()>& whileWaiting) {
  FreshStarts freshStarts(files.path());
  for (;;) {
    auto tables = std::make_unique<DataTables>();
    const auto rewritten = LoadDataFiles(files, *tables, whileWaiting);
    if (!rewritten) return tables;
    freshStarts.NoteRewrite(*rewritten);
  }
}

// How the drop-file message is shown: the board's own DORINFO1.DEF gets
// the message alone and ends as any run does; a drop file named on the
// command line also gets its path and the reason under the message, and
// a status the board can log.
enum class DropFileNaming { board, commandLine };

// Only the operator sees the message (and a board's log, with the path and
// the reason), on the console; any local key ends the run.
// A signal while it waits ends the run with its status, the message kept.
RunEnd StopForDropFile(TerminalChannel& channel, const std::string& failure = "",
                       DropFileNaming naming = DropFileNaming::board) {
  const bool named = naming == DropFileNaming::commandLine;
  RunEnd end{named ? dropFileNotReadStatus : 0, dropFileMessage};
  if (!failure.empty()) end.message += " (" + failure + ")";
  channel.ClearScreen();
  channel.WriteText(dropFileMessage);
  channel.EndLine();
  if (named && !failure.empty()) {
    channel.WriteText(failure);
    channel.EndLine();
  }
  try {
    channel.WaitLocalKey();
  } catch (const EndOfRun& ended) {
    end.status = ended.exitStatus;
  }
  return end;
}

// The log's lines from here on name the caller and the node: the drop
// file's, else the board's SBBSNNUM.
void NameTheCaller(const Host& host, const DropInfo& drop) {
  if (host.events == nullptr) return;
  const int node = drop.nodeNumber.value_or(host.nodeNumber);
  host.events->SetCaller(node > 0 ? std::to_string(node) : "", drop.userName);
}

// A failure inside the purge ends the run like a missing drop file: the
// end then, with the message shown; nullopt when the purge went through.
std::optional<RunEnd> PurgeOrStop(DoorContext& context) {
  try {
    const int purged = PurgeExpiredAds(context.categories, context.ads, context.clock);
    if (purged > 0) {
      RecordEvent(context.events, "purged " + std::to_string(purged) +
                                      (purged == 1 ? " expired ad" : " expired ads"));
    }
    return std::nullopt;
  } catch (const std::exception&) {
    return StopForDropFile(context.channel);
  }
}

// What the board left open is let go of first, all but `connection`.
void OpenCallerPort(Machine& machine, TerminalChannel& channel, bool localMode,
                    const std::optional<ConnectionRequest>& connection,
                    const std::string& portName) {
  machine.CloseWhatTheBoardLeftOpen(connection);
  channel.AttachCaller(localMode, connection, portName);
}

// COM1 and COM2 open a port, a socket handle its socket; any other name
// opens nothing, so without local mode the first remote write fails
// naming the port.
void OpenDropFilesPort(Machine& machine, TerminalChannel& channel, const DropInfo& drop) {
  OpenCallerPort(machine, channel, drop.localMode, CallerConnection(drop), drop.portName);
}

// The caller's terminal as the settings and the drop file give it: a
// terminal the command line or the environment names, else the plain text
// for a drop file that says the caller has no ANSI, else the default.
CallerTerminalFound TerminalAsGiven(const Host& host, const DropInfo& drop) {
  CallerTerminalFound found;
  if (host.callerTerminal) {
    found.terminal = *host.callerTerminal;
    found.how = CallerTerminalFound::How::setting;
  } else if (drop.noAnsi) {
    found.terminal = CallerTerminal::ascii;
    found.how = CallerTerminalFound::How::dropFile;
  }
  return found;
}

// The drop file's word on ANSI, told to the machine before the drop file's
// port opens; the line already open (a connection the command line names)
// is made for it too.
void TakeTheDropFilesWordOnAnsi(const Host& host, const DropInfo& drop) {
  const CallerTerminalFound given = TerminalAsGiven(host, drop);
  if (given.how == CallerTerminalFound::How::dropFile) {
    host.machine.UseCallerTerminal(given.terminal);
  }
}

// The caller's terminal, asked (auto) or as given, and the log's line for it.
void KnowCallerTerminal(const Host& host, TerminalChannel& channel, const DropInfo& drop) {
  if (!channel.CallerAttached()) return;
  const CallerTerminalFound found =
      host.askCallerTerminal ? AskCallerTerminal(channel, drop) : TerminalAsGiven(host, drop);
  RecordEvent(host.events, CallerTerminalEvent(found, channel.CallerHints()));
}

// Everything of the run lives in here, so the channel, and with it the
// caller's port, is closed by the time the run returns or unwinds to
// StartDoor. An end that unwinds (quit, the idle limit, a signal, an
// error) is StartDoor's to catch.
RunEnd RunOneCaller(Host& host) {
  const double doorStart = host.clock.MonotonicSeconds();  // the caller's time runs from here
  ErrorLog* log = host.log;
  EventLog* events = host.events;
  const NodeDirectory files(host.nodeDirectory, [log, events](const std::string& line) {
    if (log != nullptr && events != nullptr) {
      log->NoteRecorded(line);
    } else if (log != nullptr) {
      log->Note(line);
    }
    RecordEvent(events, "replaced a data file: " + line);
  });
  TerminalChannel channel(host.console, host.machine, host.clock, host.log);
  // A drop file the command line names is read first: when it is not
  // there, the start leaves no data file and no lock file behind.
  std::optional<DropFileRead> named;
  if (host.dropFile) {
    named = ReadDropFileAt(*host.dropFile, host.nodeNumber);
    if (!named->drop) return StopForDropFile(channel, named->failure, DropFileNaming::commandLine);
  }
  // A connection the command line names wins over the drop file's, and its
  // caller is remote whatever the drop file's port says. It is made before
  // the data files are read, so a board that refuses it is left no file;
  // the log then already names the caller it was for.
  if (host.connection) {
    if (named) NameTheCaller(host, *named->drop);
    OpenCallerPort(host.machine, channel, false, host.connection, "");
  }
  // A signal ends the run even while the start waits for the lock.
  const auto tables = LoadWithFreshStarts(files, [&channel] { channel.EndRunIfAsked(); });
  DoorContext context{std::move(tables->language),
                      std::move(tables->categories),
                      std::move(tables->ads),
                      DropInfo{},
                      channel,
                      files,
                      host.clock,
                      tables->adsStamp};
  DropFileRead read = named ? std::move(*named) : ReadNodeDropFile(files);
  if (!read.drop) return StopForDropFile(channel, read.failure);
  context.drop = std::move(*read.drop);
  RecogniseSysopByLevel(context.drop, host.sysopLevel);
  context.events = events;
  NameTheCaller(host, context.drop);
  if (auto stopped = PurgeOrStop(context)) return *stopped;
  TakeTheDropFilesWordOnAnsi(host, context.drop);
  if (!host.connection) OpenDropFilesPort(host.machine, channel, context.drop);
  KnowCallerTerminal(host, channel, context.drop);
  if (const auto minutes = context.drop.minutesLeft) {
    channel.EndRunAt(doorStart + *minutes * secondsPerMinute);
  }
  MainMenu(context);
  return {};
}

constexpr int errorReportStatus = 1;
constexpr int hangUpSignalStatus = 128 + 1;  // SIGHUP: the board hung up

// How the run ended, for the sysop's log: the hang-up, the error report or
// the drop-file message first, then the status.
void RecordRunEnd(EventLog* events, int status, const std::string& endMessage) {
  if (events == nullptr) return;
  if (status == hangUpSignalStatus) {
    events->Record("hang-up: the board sent SIGHUP");
  } else if (status == errorReportStatus &&
             endMessage.find("the line hung up") != std::string::npos) {
    events->Record("hang-up: " + endMessage);
  } else if (status == errorReportStatus || status == connectionUnavailableStatus) {
    events->Record("error report: " + endMessage);
  } else if (!endMessage.empty()) {
    events->Record("drop file: " + endMessage);
  }
  events->Record("end of run, status " + std::to_string(status));
}

int ShowErrorReport(ConsoleScreen& console, const char* report) {
  console.SetColor(lightRed, black);
  console.ClearScreen();
  console.WriteText("Error: ");
  console.WriteText(report);
  console.EndLine();
  console.SetColor(lightGrey, black);
  return errorReportStatus;
}

}  // namespace

RunEnd StartDoor(Host& host) {
  RunEnd end;
  try {
    end = RunOneCaller(host);
  } catch (const EndOfRun& ended) {
    end.status = ended.exitStatus;
  } catch (const ConnectionUnavailable& error) {
    end.message = error.what();
    ShowErrorReport(host.console, error.what());
    end.status = connectionUnavailableStatus;
  } catch (const std::exception& error) {  // DoorError, or a failure nobody foresaw
    end.message = error.what();
    end.status = ShowErrorReport(host.console, error.what());
  }
  host.machine.ShowConsole(host.console);
  RecordRunEnd(host.events, end.status, end.message);
  return end;
}

}  // namespace zelphoria
