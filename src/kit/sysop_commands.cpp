#include "kit/sysop_commands.h"

#include <exception>
#include <filesystem>
#include <string>

#include "base/ad_store.h"
#include "base/category_table.h"
#include "data/ad_deletion.h"
#include "data/node_directory.h"
#include "kit/ad_listing.h"
#include "kit/board_entries.h"
#include "kit/data_file_check.h"
#include "kit/kit_store.h"
#include "kit/lock_holder.h"
#include "terminal/host.h"

namespace zelphoria {
namespace {

using Command = SysopCommandLine::Command;

SysopCommandRun Failed(const std::string& why) {
  return {sysopCommandFailedStatus, "", "zelphoria: " + why + "\n"};
}

SysopCommandRun Busy(const std::string& report) {
  return {storeBusyStatus, "", "zelphoria: " + report + "; nothing was changed\n"};
}

std::string Ads(int count) { return std::to_string(count) + (count == 1 ? " ad" : " ads"); }

// As a door's log line says it.
std::string ExpiredAds(int count) {
  return std::to_string(count) + (count == 1 ? " expired ad" : " expired ads");
}

// The category must exist in the table; the removal gets here only after its callback has checked
// the number.
std::string CategoryOf(const CategoryTable& categories, int category) {
  return "category " + std::to_string(category) + " \"" +
         categories.category(category).categoryName + "\"";
}

SysopCommandRun ListAds(const NodeDirectory& files, Clock& clock, bool json) {
  const CategoryTable categories = ReadCategoriesForCommand(files);
  const AdStore store = ReadStoreForCommand(files, categories, clock);
  const std::string today = clock.Today();
  return {0,
          json ? ListAdsAsJson(categories, store, today) : ListAdsAsText(categories, store, today),
          ""};
}

// What a removal took out, and the ad that took its place.
struct Removal {
  Ad removed;
  int movedFrom = 0;  // the number of the ad now in its place; 0: none moved
};

// Splits the number again, so it must be one whose removal succeeded. The category is the
// hundreds: 305 is of category 3.
std::string RemovedText(int number, const Removal& removal, const CategoryTable& categories) {
  const int category = number / 100;
  std::string text =
      "Removed ad " + std::to_string(number) + " of " + ShownText(removal.removed.author()) + ", " +
      ShownText(removal.removed.postingDate()) + ", from category " + std::to_string(category) +
      " " + ShownText(categories.category(category).categoryName) + ":\n";
  for (int n = 1; n <= 3; ++n) text += "  " + ShownText(removal.removed.textLine(n)) + "\n";
  if (removal.movedFrom != 0) {
    text +=
        "Ad " + std::to_string(removal.movedFrom) + " is now ad " + std::to_string(number) + ".\n";
  }
  return text;
}

SysopCommandRun RemoveAdByNumber(const NodeDirectory& files, Clock& clock, int number,
                                 EventLog* events, const InheritedLock& inherited) {
  const CategoryTable categories = ReadCategoriesForCommand(files);
  const int category = number / 100;
  const int slot = number % 100;
  Removal removal;
  const auto remove = [&](AdStore& store, int) {
    if (category < 1 || category > categories.categoryCount) return false;
    AdCategory& ads = store.category(category);
    if (slot < 1 || slot > ads.adCount) return false;
    removal.removed = ads.slot(slot);
    if (slot < ads.adCount) removal.movedFrom = AdNumber(category, ads.adCount);
    DeleteAd(store, category, slot);
    return true;
  };
  const CommandChangeResult result =
      ChangeStoreFromShell(files, categories, clock, remove, storeLockTimeoutSeconds, inherited);
  if (result.busy) return Busy(result.busyReport);
  if (!result.saved) return Failed("there is no ad " + std::to_string(number));
  RecordEvent(events, "removed ad " + std::to_string(number) + " of \"" + removal.removed.author() +
                          "\" in " + CategoryOf(categories, category) + ", as the sysop");
  if (result.purged > 0) RecordEvent(events, "purged " + ExpiredAds(result.purged));
  return {0, RemovedText(number, removal, categories), ""};
}

SysopCommandRun PurgeNow(const NodeDirectory& files, Clock& clock, EventLog* events,
                         const InheritedLock& inherited) {
  const CategoryTable categories = ReadCategoriesForCommand(files);
  const auto purge = [](AdStore&, int purged) { return purged > 0; };
  const CommandChangeResult result =
      ChangeStoreFromShell(files, categories, clock, purge, storeLockTimeoutSeconds, inherited);
  if (result.busy) return Busy(result.busyReport);
  if (result.purged > 0) RecordEvent(events, "purged " + ExpiredAds(result.purged));
  return {0, "Purged " + Ads(result.purged) + " that had expired.\n", ""};
}

// The report goes to standard output even when a file is damaged; only the status tells the two
// apart.
SysopCommandRun CheckFiles(const NodeDirectory& files) {
  const DataFilesCheck check = CheckDataFiles(files);
  return {check.sound ? 0 : sysopCommandFailedStatus, check.report, ""};
}

SysopCommandRun HoldLock(const NodeDirectory& files, const std::vector<std::string>& command,
                         const InheritedLock& inherited) {
  try {
    const LockedRun run = RunWithStoreLock(files, command, inherited);
    return {run.status, "",
            run.storeReport + (run.warning.empty() ? "" : "zelphoria: " + run.warning + "\n")};
  } catch (const StoreBusy& busy) {
    return {storeBusyStatus, "",
            "zelphoria: " + std::string(busy.what()) + "; " + command.front() + " did not run\n"};
  }
}

// The directory as a board's entry names it: absolute, without "." or a
// closing slash.
std::filesystem::path EntryPath(const std::filesystem::path& path) {
  std::filesystem::path whole = std::filesystem::absolute(path).lexically_normal();
  if (whole.filename().empty() && whole.has_relative_path()) whole = whole.parent_path();
  return whole;
}

// A path that a board or a shell would take for more than a path.
SysopCommandRun NotPlain(const std::string& what, const std::filesystem::path& path) {
  return Failed(what + " " + path.string() +
                " holds characters that boards and shells take for their own (only letters, "
                "digits and / . _ - + , @ go in a door command): give it a path of those");
}

SysopCommandRun BoardEntry(Board board, const NodeDirectory& files) {
  const DoorPlace place{std::filesystem::read_symlink("/proc/self/exe"), EntryPath(files.path())};
  if (!IsPlainPath(place.program)) return NotPlain("the door's program", place.program);
  if (!IsPlainPath(place.directory)) return NotPlain("the data directory", place.directory);
  return {0, BoardEntryText(board, place), ""};
}

SysopCommandRun BoardFile(const SysopCommandLine& line) {
  std::optional<std::filesystem::path> directory;
  if (line.dataDirectory) directory = EntryPath(*line.dataDirectory);
  if (directory && !IsPlainPath(*directory)) return NotPlain("the data directory", *directory);
  return {0, BoardFileText(line.board, directory), ""};
}

SysopCommandRun Run(const SysopCommandLine& line, const NodeDirectory& files, Clock& clock,
                    EventLog* events, const InheritedLock& inherited) {
  switch (line.command) {
    case Command::listAds:
      return ListAds(files, clock, line.json);
    case Command::removeAd:
      return RemoveAdByNumber(files, clock, line.adNumber, events, inherited);
    case Command::purgeAds:
      return PurgeNow(files, clock, events, inherited);
    case Command::checkFiles:
      return CheckFiles(files);
    case Command::holdLock:
      return HoldLock(files, line.lockedCommand, inherited);
    case Command::showBoardEntry:
      return BoardEntry(line.board, files);
    case Command::listBoards:
      return {0, BoardListText(), ""};
    case Command::showBoardFile:
      return BoardFile(line);
    default:
      break;
  }
  return Failed("no sysop's command was given");
}

}  // namespace

SysopCommandRun RunSysopCommand(const SysopCommandLine& line, Clock& clock, EventLog* events,
                                const InheritedLock& inherited) {
  // What a command does to a file of its own accord (a backup it keeps)
  // comes first on standard error, and goes to the log as a door's does.
  std::string notices;
  const NodeDirectory files(line.dataDirectory.value_or(std::filesystem::current_path()),
                            [&notices, events](const std::string& text) {
                              notices += "zelphoria: " + text + "\n";
                              RecordEvent(events, "replaced a data file: " + text);
                            });
  std::error_code error;
  if (!std::filesystem::is_directory(files.path(), error)) {
    return Failed(files.path().string() + " is no directory");
  }
  SysopCommandRun run;
  try {
    run = Run(line, files, clock, events, inherited);
  } catch (const std::exception& error) {
    run = Failed(error.what());
  }
  run.errors.insert(0, notices);
  return run;
}

}  // namespace zelphoria
