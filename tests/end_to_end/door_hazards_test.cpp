// The built door against what an attacker or an unlucky sysop puts in its
// way: things that are not regular files in the place of its files, a file
// far larger than it ever writes, control bytes in the drop file's names, a
// standard error nobody reads. Each case ends within seconds with its
// status and message, and leaves the files as they were.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ad_store_fixture.h"
#include "caller_script.h"
#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/node_directory.h"
#include "door_process.h"
#include "drop_files.h"
#include "full_store.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// Every name of a directory with what it is: a regular file's bytes (its
// size alone when large), a link's target, or the kind of the rest.
using Snapshot = std::map<std::string, std::string>;

Snapshot Look(const TempDir& dir) {
  Snapshot snapshot;
  for (const std::string& name : dir.Names()) {
    const auto path = dir.path() / name;
    const auto status = std::filesystem::symlink_status(path);
    std::string& what = snapshot[name];
    if (std::filesystem::is_symlink(status)) {
      what = "link to " + std::filesystem::read_symlink(path).string();
    } else if (std::filesystem::is_regular_file(status)) {
      const auto size = std::filesystem::file_size(path);
      what = size > (1u << 20) ? "file of " + std::to_string(size) + " bytes" : dir.Read(name);
    } else if (std::filesystem::is_directory(status)) {
      what = "directory";
    } else if (std::filesystem::is_fifo(status)) {
      what = "FIFO";
    } else {
      what = "other";
    }
  }
  return snapshot;
}

const std::string storeFile = adStoreFileName;
const std::string dropFile = "DORINFO1.DEF";

struct HazardCase {
  std::string name;
  std::function<void(const TempDir& node)> arrange;
  std::function<void(DoorProcess& door)> act;  // null: the door runs on its own
  int status;
  // In the door's report; "<node>" stands for the node directory.
  std::string message;
  std::function<void(Snapshot& files)> changes = {};  // what the run changes
  DoorOptions options = {};
  bool operatorTerminal = false;  // the door's standard input and output a terminal
};

// Whether the door's standard output is open without O_NONBLOCK: the shell
// shares those flags.
bool OutputBlocksAsTheShellLeftIt(pid_t pid) {
  std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/1");
  for (std::string line; std::getline(info, line);) {
    if (line.rfind("flags:", 0) == 0)
      return (std::stoul(line.substr(6), nullptr, 8) & O_NONBLOCK) == 0;
  }
  return false;
}

// The door reaches the menu, then the test holds back the output of
// `terminal` while `go` runs; the door must end with it still held.
void WithOutputHeld(DoorProcess& door, PseudoTerminal& terminal, const std::function<void()>& go) {
  ASSERT_TRUE(door.AwaitCaller("Remove Ad"));
  HeldOutput held(terminal);
  go();
  EXPECT_TRUE(door.AwaitExit(3.0).has_value()) << "the door did not end while output was held";
}

void PrintTo(const HazardCase& hazard, std::ostream* out) { *out << hazard.name; }

void Replace(const TempDir& node, const std::string& name,
             const std::function<void(const std::filesystem::path&)>& make) {
  std::filesystem::remove(node.path() / name);
  make(node.path() / name);
}

void Fifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }

std::function<void(const std::filesystem::path&)> LinkTo(const char* target) {
  return [target](const std::filesystem::path& path) {
    std::filesystem::create_symlink(target, path);
  };
}

// A sparse file one byte past `bound`.
std::function<void(const std::filesystem::path&)> PastTheBound(std::size_t bound) {
  return [bound](const std::filesystem::path& path) {
    std::ofstream{path};
    std::filesystem::resize_file(path, bound + 1);
  };
}

std::string NotRegular(const std::string& name, const std::string& what) {
  return "read <node>/" + name + ": " + what + ", not a regular file";
}

const std::string intruder = "Joe\x1b[2J";
const std::string intruderLast = "Caller\x07";
const std::string intruderAsStored = "Joe [2J Caller ";

std::vector<HazardCase> HazardCases() {
  std::vector<HazardCase> cases;
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    std::string report;
  } impostors[] = {
      {"Fifo", Fifo, "it is a FIFO"},
      {"DevZero", LinkTo("/dev/zero"), "it leads to /dev/zero, a character device"},
      {"DevNull", LinkTo("/dev/null"), "it leads to /dev/null, a character device"},
  };
  for (const auto& impostor : impostors) {
    for (const std::string& name : {storeFile, dropFile}) {
      cases.push_back(
          {std::string(impostor.what) + (name == storeFile ? "AsTheStore" : "AsTheDropFile"),
           [=](const TempDir& node) { Replace(node, name, impostor.make); }, nullptr, 1,
           NotRegular(name, impostor.report)});
    }
  }
  // A drop file named on the command line follows the same rule.
  HazardCase namedDropFile{"FifoAsTheDropFileNamedOnTheCommandLine",
                           [](const TempDir& node) { Fifo(node.path() / "node1.def"); }, nullptr, 1,
                           "read node1.def: it is a FIFO, not a regular file"};
  namedDropFile.options.arguments = {"node1.def"};
  cases.push_back(std::move(namedDropFile));
  cases.push_back({"DirectoryAsTheCategoryFile",
                   [](const TempDir& node) {
                     Replace(node, categoryFileName,
                             [](const auto& path) { std::filesystem::create_directory(path); });
                   },
                   nullptr, 1, NotRegular(categoryFileName, "it is a directory")});
  cases.push_back(
      {"StorePastTheBound",
       [](const TempDir& node) { Replace(node, storeFile, PastTheBound(maxDataFileBytes)); },
       nullptr, 1, "read <node>/zelpa.dat: it holds more than 64 MiB"});
  cases.push_back(
      {"DropFilePastTheBound",
       [](const TempDir& node) { Replace(node, dropFile, PastTheBound(maxDropFileBytes)); },
       nullptr, 1, "read <node>/DORINFO1.DEF: it holds more than 64 KiB"});
  // The caller's name reaches the store, and later callers' boards, with
  // blanks for its control bytes.
  cases.push_back(
      {"ControlBytesInTheNames",
       [](const TempDir& node) {
         node.Write(dropFile, DropFile({.sysopFirst = "Sam\x1b[5m",
                                        .callerFirst = intruder,
                                        .callerLast = intruderLast}));
       },
       [](DoorProcess& door) {
         ASSERT_TRUE(AwaitMenu(door));
         ASSERT_TRUE(SubmitAd(door, 1, {"Bicycle", "red", "cheap"}));
         door.Send("1");
         ASSERT_TRUE(door.AwaitCaller(intruderAsStored));
         EXPECT_EQ(door.callerSaw().find(intruder), std::string::npos);
         door.Send(" ");
         ASSERT_TRUE(door.AwaitCaller("Remove Ad"));
         door.Send("q");
       },
       0, "",
       [](Snapshot& files) {
         files[storeFile] = AdStoreFile(
             {{{intruderAsStored, "Bicycle", "red", "cheap", TodayAsDoorWritesIt()}}, {}, {}, {}});
         files[storeFile + ".lock"] = "";  // left by the save, as by every save
       }});
  // The operator's terminal is a mirror: stalled, it holds up neither the
  // caller nor a signal.
  HazardCase browse{"OperatorsTerminalStalledWhileTheCallerBrowses", [](const TempDir&) {},
                    [](DoorProcess& door) {
                      WithOutputHeld(door, *door.operatorTerminal(), [&] {
                        door.Send("1");
                        ASSERT_TRUE(door.AwaitCaller("continue"));
                        door.Send(" ");
                        ASSERT_TRUE(door.AwaitCaller("Remove Ad"));
                        EXPECT_TRUE(OutputBlocksAsTheShellLeftIt(door.pid()));
                        door.Send("q");
                        ASSERT_TRUE(door.AwaitCaller("Bye..."));
                      });
                    },
                    0, ""};
  browse.operatorTerminal = true;
  cases.push_back(std::move(browse));
  HazardCase terminate{"TerminateWhileTheOperatorsTerminalIsStalled", [](const TempDir&) {},
                       [](DoorProcess& door) {
                         WithOutputHeld(door, *door.operatorTerminal(), [&] {
                           door.Send("1");
                           ASSERT_TRUE(door.AwaitCaller("continue"));
                           door.Signal(SIGTERM);
                         });
                       },
                       128 + SIGTERM, ""};
  terminate.operatorTerminal = true;
  cases.push_back(std::move(terminate));
  // A caller's line that takes no bytes holds the write for up to 30
  // seconds; a signal ends the run at once.
  cases.push_back({"TerminateWhileAWriteToTheCallerIsStalled", [](const TempDir&) {},
                   [](DoorProcess& door) {
                     WithOutputHeld(door, door.callerLine(), [&] {
                       door.Send("1");
                       std::this_thread::sleep_for(std::chrono::milliseconds(300));
                       door.Signal(SIGTERM);
                     });
                   },
                   128 + SIGTERM, ""});
  // A board that logs the door's standard error through a pipe and has
  // gone away: the drop-file message written there fails, and the run
  // still ends as it would.
  HazardCase closedPipe{
      "StandardErrorToAClosedPipe",
      [](const TempDir& node) { std::filesystem::remove(node.path() / dropFile); }, nullptr, 0, ""};
  closedPipe.options.errorReaderGone = true;
  cases.push_back(std::move(closedPipe));
  return cases;
}

class Hazard : public ::testing::TestWithParam<HazardCase> {};

TEST_P(Hazard, EndsWithinSecondsWithItsStatusAndMessageAndTheFilesAsTheyWere) {
  const HazardCase& hazard = GetParam();
  TempDir node;
  bench::WriteDefaultNodeDirectory(node.path());  // no ads, a caller on COM1
  hazard.arrange(node);
  Snapshot expected = Look(node);
  if (hazard.changes) hazard.changes(expected);

  PseudoTerminal operatorTerminal;
  DoorOptions options = hazard.options;
  if (hazard.operatorTerminal) options.operatorTerminal = &operatorTerminal;
  DoorProcess door(node.path(), options);
  if (hazard.act) hazard.act(door);
  const std::optional<int> status = door.AwaitExit(5.0);
  ASSERT_TRUE(status.has_value()) << "the door did not end";
  EXPECT_EQ(*status, hazard.status) << door.errorOutput();
  std::string message = hazard.message;
  if (const auto at = message.find("<node>"); at != std::string::npos) {
    message.replace(at, 6, node.path().string());
  }
  EXPECT_NE(door.errorOutput().find(message), std::string::npos) << door.errorOutput();
  EXPECT_EQ(Look(node), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Hazard, ::testing::ValuesIn(HazardCases()),
                         [](const auto& info) { return info.param.name; });

// The idle limit is a key wait's, and a stalled console holds up none.
TEST(StalledOperatorsTerminal, IdleLimitStillEndsTheRunOnTheRealClock) {
  TempDir node;
  bench::WriteDefaultNodeDirectory(node.path());  // no ads, a caller on COM1
  PseudoTerminal operatorTerminal;
  DoorOptions options;
  options.operatorTerminal = &operatorTerminal;
  DoorProcess door(node.path(), options);
  ASSERT_TRUE(AwaitMenu(door));
  HeldOutput held(operatorTerminal);
  door.Send("1");
  ASSERT_TRUE(door.AwaitCaller("continue"));
  const double shown = MonotonicNow();
  const std::optional<int> status = door.AwaitExit(140.0);
  ASSERT_TRUE(status.has_value()) << "the idle limit never ended the run";
  EXPECT_EQ(*status, 0);
  EXPECT_GE(MonotonicNow() - shown, 118.0);
}

}  // namespace
}  // namespace zelphoria::testing
