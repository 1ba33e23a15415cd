// Doors waiting for the store's lock while another program holds it: a
// sysop's --with-lock or a door stopped in the middle of its save. Whoever
// holds it, a waiting door ends at once when the board hangs up, ends it or
// the caller's line closes.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "caller_script.h"
#include "data/ad_store_file.h"
#include "data/store_lock.h"
#include "door_process.h"
#include "drop_files.h"
#include "full_store.h"
#include "lock_probe.h"
#include "platform/clock.h"
#include "target_programs.h"
#include "tcp_listener.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* strace = "/usr/bin/strace";

// Requests for a lock of `file` that wait behind another's, as the kernel
// lists them in /proc/locks ("1: -> OFDLCK ADVISORY WRITE -1 08:01:4711 0 EOF").
int WaitingLockRequests(const fs::path& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return 0;
  char id[64];
  std::snprintf(id, sizeof id, " %02x:%02x:%lu ", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long>(status.st_ino));
  std::ifstream locks("/proc/locks");
  int waiting = 0;
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" -> ") != std::string::npos && line.find(id) != std::string::npos) ++waiting;
  }
  return waiting;
}

// The first child of `pid`: the door that strace runs.
std::optional<pid_t> ChildOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

bool IsStopped(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t afterName = text.rfind(") ");
  return afterName != std::string::npos && afterName + 2 < text.size() &&
         (text[afterName + 2] == 'T' || text[afterName + 2] == 't');
}

enum class Holder { sysopsCommand, stoppedDoor };

// A board's data directory, and a node directory with a drop file for each
// door; every door runs in the data directory, given its drop file.
class LockedBoard {
 public:
  LockedBoard() { bench::WriteDefaultDataFiles(data()); }
  ~LockedBoard() {
    if (stoppedDoor_ > 0) kill(stoppedDoor_, SIGKILL);
    if (holder_ && holder_->pid() > 0) kill(-holder_->pid(), SIGKILL);  // the command too
  }
  LockedBoard(const LockedBoard&) = delete;
  LockedBoard& operator=(const LockedBoard&) = delete;

  fs::path data() const { return root_.path(); }
  fs::path store() const { return data() / adStoreFileName; }

  std::unique_ptr<DoorProcess> StartDoor(int node, DoorOptions options = {}) {
    const fs::path directory = root_.path() / ("node" + std::to_string(node));
    fs::create_directory(directory);
    std::ofstream(directory / "DORINFO1.DEF", std::ios::binary)
        << DropFile("COM1", "Node" + std::to_string(node));
    options.arguments.push_back((directory / "DORINFO1.DEF").string());
    return std::make_unique<DoorProcess>(data(), std::move(options));
  }

  // Puts the holder in place and waits until it holds the lock.
  void Hold(Holder holder) {
    if (holder == Holder::sysopsCommand) {
      DoorOptions options;
      options.arguments = {"--with-lock", "sleep", "60"};
      holder_ = std::make_unique<DoorProcess>(data(), std::move(options));
      ASSERT_TRUE(PollUntil([&] { return LockIsHeld(store()); }, screenSeconds));
      return;
    }
    DoorOptions stopped;
    stopped.tracer = {strace, "-o", "/dev/null"};
    for (const std::string& word : AtEachRename("signal=SIGSTOP")) stopped.tracer.push_back(word);
    holder_ = StartDoor(0, std::move(stopped));
    ASSERT_TRUE(AwaitMenu(*holder_));
    ASSERT_TRUE(EnterAd(*holder_, 1, {"stopped", "at its", "save"}));
    holder_->Send("y");
    // Stopped when its rename returns, before it lets go of the lock: the
    // store holds its ad then.
    ASSERT_TRUE(PollUntil(
        [&] {
          const auto door = ChildOf(holder_->pid());
          if (!door || !IsStopped(*door)) return false;
          if (ReadWholeFile(store()).find("stopped") == std::string::npos) return false;
          stoppedDoor_ = *door;
          return true;
        },
        screenSeconds));
    ASSERT_TRUE(LockIsHeld(store()));
  }

 private:
  TempDir root_;
  std::unique_ptr<DoorProcess> holder_;
  pid_t stoppedDoor_ = -1;
};

// The caller's end of a TCP connection whose other end a door has, as a
// board hands a door the caller's raw socket.
class SocketCaller {
 public:
  SocketCaller() {
    const TcpListener listener;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(listener.port()));
    client_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(client_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ADD_FAILURE() << "cannot connect to 127.0.0.1";
    }
    doorsEnd_ = listener.Accept();
  }
  ~SocketCaller() {
    Close();
    if (doorsEnd_ >= 0) close(doorsEnd_);
  }
  SocketCaller(const SocketCaller&) = delete;
  SocketCaller& operator=(const SocketCaller&) = delete;

  // In the door's child: the connection as descriptor `fd`.
  std::function<void()> HandOverAs(int fd) const {
    const int connection = doorsEnd_;
    return [connection, fd] { dup2(connection, fd); };
  }
  void DoorStarted() {
    close(doorsEnd_);
    doorsEnd_ = -1;
  }

  void Send(std::string_view bytes) const {
    if (write(client_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "cannot send to the door";
    }
  }
  // Reads until the door has sent `text` after what an earlier wait found.
  bool Await(std::string_view text) {
    const double deadline = MonotonicNow() + screenSeconds;
    while (saw_.find(text, consumed_) == std::string::npos) {
      if (!ReadFor(deadline - MonotonicNow())) return false;
    }
    consumed_ = saw_.find(text, consumed_) + text.size();
    return true;
  }
  // Reads until the door has sent nothing for a twentieth of a second.
  void ReadUntilQuiet() {
    while (ReadFor(0.05)) {
    }
  }
  // What the door sent is all read, then the caller's end closes cleanly:
  // the door sees only the end of the stream, never a hang-up of the line.
  void Close() {
    if (client_ < 0) return;
    while (ReadFor(0.0)) {
    }
    close(client_);
    client_ = -1;
  }

 private:
  bool ReadFor(double seconds) {
    pollfd watch{client_, POLLIN, 0};
    const int milliseconds = seconds > 0 ? static_cast<int>(seconds * 1000) + 1 : 0;
    if (poll(&watch, 1, milliseconds) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(client_, buffer, sizeof buffer);
    if (count <= 0) return false;
    saw_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  int client_ = -1;
  int doorsEnd_ = -1;
  std::string saw_;
  std::size_t consumed_ = 0;
};

// How a waiting door is told to end, and the status it then ends with.
enum class Ending { signal, closedTerminal, closedSocket };
struct WaitEnd {
  const char* name;
  Ending ending;
  int signal;
  int status;
};

const std::vector<WaitEnd> runEnds = {
    {"Hangup", Ending::signal, SIGHUP, 128 + SIGHUP},
    {"Termination", Ending::signal, SIGTERM, 128 + SIGTERM},
    {"Interrupt", Ending::signal, SIGINT, 128 + SIGINT},
    {"ClosedTerminal", Ending::closedTerminal, 0, 1},
    {"ClosedSocket", Ending::closedSocket, 0, 1},
};

// A door whose caller submits an ad and confirms it, on a terminal or, for
// `ending`'s sake, on a socket.
class WaitingDoor {
 public:
  WaitingDoor(LockedBoard& board, int node, const WaitEnd& end) : end_(end) {
    DoorOptions options;
    if (end.ending == Ending::closedSocket) {
      socket_ = std::make_unique<SocketCaller>();
      options.arguments = {"--socket", "3"};
      options.inChild = socket_->HandOverAs(3);
    }
    door_ = board.StartDoor(node, std::move(options));
    if (socket_) socket_->DoorStarted();
  }

  bool SubmitAndConfirm() {
    if (!socket_) {
      if (!AwaitMenu(*door_) || !EnterAd(*door_, 2, {"waits", "for", "the lock"})) return false;
      door_->Send("y");
      return true;
    }
    for (const auto& [awaited, keys] :
         std::vector<std::pair<std::string, std::string>>{{"Remove Ad", "s"},
                                                          {"Categories", "2"},
                                                          {"now.", "waits\rfor\rthe lock\r"},
                                                          {"(Y/n)?", "y"}}) {
      if (!socket_->Await(awaited)) return false;
      socket_->Send(keys);
    }
    socket_->ReadUntilQuiet();
    return true;
  }

  void End() {
    switch (end_.ending) {
      case Ending::signal:
        door_->Signal(end_.signal);
        break;
      case Ending::closedTerminal:
        door_->callerLine().CloseMaster();
        break;
      case Ending::closedSocket:
        socket_->Close();
        break;
    }
  }

  DoorProcess& process() { return *door_; }

 private:
  WaitEnd end_;
  std::unique_ptr<SocketCaller> socket_;
  std::unique_ptr<DoorProcess> door_;
};

// Takes whatever a door sent its terminal, so that its port never waits at
// its close for the bytes to drain.
void ReadAway(DoorProcess& door) {
  const int master = door.callerLine().master();
  pollfd ready{master, POLLIN, 0};
  char buffer[4096];
  while (master >= 0 && poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0 &&
         read(master, buffer, sizeof buffer) > 0) {
  }
}

// How long after `start` each door ended (left to be reaped), looked at
// every millisecond; `limit` for one still running then.
std::vector<double> SecondsUntilEachEnds(const std::vector<DoorProcess*>& doors, double start,
                                         double limit) {
  std::vector<pid_t> pids;
  for (DoorProcess* door : doors) pids.push_back(door->pid());
  std::vector<double> ended(pids.size(), limit);
  std::vector<bool> running(pids.size(), true);
  while (MonotonicNow() - start < limit) {
    bool any = false;
    for (std::size_t n = 0; n < pids.size(); ++n) {
      if (!running[n]) continue;
      ReadAway(*doors[n]);
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pids[n]), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pids[n]) {
        running[n] = false;
        ended[n] = MonotonicNow() - start;
      }
      any = any || running[n];
    }
    if (!any) break;
    PauseMilliseconds(1);
  }
  return ended;
}

// The longest a waiting door may take to end: it looks at its signals and
// its line at least twenty times a second, whoever holds the lock.
constexpr double endSeconds = 1.0;

class DoorsWaitingForTheLock : public ::testing::TestWithParam<Holder> {};

TEST_P(DoorsWaitingForTheLock, EndAtOnceOnASignalOrAClosedLine) {
  if (GetParam() == Holder::stoppedDoor && access(strace, X_OK) != 0) GTEST_SKIP() << "no strace";
  LockedBoard board;
  board.Hold(GetParam());
  if (::testing::Test::HasFatalFailure()) return;
  const fs::path lockFile = LockFileOf(board.store());

  std::vector<std::unique_ptr<WaitingDoor>> doors;
  for (const WaitEnd& end : runEnds) {
    doors.push_back(std::make_unique<WaitingDoor>(board, static_cast<int>(doors.size()) + 1, end));
    ASSERT_TRUE(doors.back()->SubmitAndConfirm()) << end.name;
  }
  ASSERT_TRUE(
      PollUntil([&] { return WaitingLockRequests(lockFile) == static_cast<int>(runEnds.size()); },
                screenSeconds))
      << WaitingLockRequests(lockFile) << " doors wait for the lock";
  const std::string storeBefore = ReadWholeFile(board.store());

  std::vector<DoorProcess*> processes;
  for (const auto& door : doors) processes.push_back(&door->process());
  const double start = MonotonicNow();
  for (const auto& door : doors) door->End();
  const std::vector<double> ended = SecondsUntilEachEnds(processes, start, screenSeconds);
  for (std::size_t n = 0; n < runEnds.size(); ++n) {
    SCOPED_TRACE(runEnds[n].name);
    DoorProcess& door = doors[n]->process();
    EXPECT_LT(ended[n], endSeconds);
    EXPECT_EQ(door.AwaitExit(screenSeconds), runEnds[n].status) << door.errorOutput();
  }
  EXPECT_TRUE(LockIsHeld(board.store()));
  EXPECT_EQ(ReadWholeFile(board.store()), storeBefore);
}

INSTANTIATE_TEST_SUITE_P(Holders, DoorsWaitingForTheLock,
                         ::testing::Values(Holder::sysopsCommand, Holder::stoppedDoor),
                         [](const auto& info) {
                           return info.param == Holder::sysopsCommand ? "SysopsCommand"
                                                                      : "StoppedDoor";
                         });

// A door that finds no store at its start writes one under the lock
// before its caller sees anything; a signal still ends it meanwhile.
TEST(DoorsStartingBehindTheLock, EndAtOnceOnASignalWhileTheyWaitToWriteTheStore) {
  LockedBoard board;
  board.Hold(Holder::sysopsCommand);
  if (::testing::Test::HasFatalFailure()) return;
  fs::remove(board.store());  // as the sysop's command may
  std::vector<std::unique_ptr<DoorProcess>> doors;
  std::vector<WaitEnd> signals;
  for (const WaitEnd& end : runEnds) {
    if (end.ending != Ending::signal) continue;  // the line is not open yet
    signals.push_back(end);
    doors.push_back(board.StartDoor(static_cast<int>(doors.size()) + 1));
  }
  const fs::path lockFile = LockFileOf(board.store());
  ASSERT_TRUE(
      PollUntil([&] { return WaitingLockRequests(lockFile) == static_cast<int>(doors.size()); },
                screenSeconds))
      << WaitingLockRequests(lockFile) << " doors wait for the lock";

  std::vector<DoorProcess*> processes;
  for (const auto& door : doors) processes.push_back(door.get());
  const double start = MonotonicNow();
  for (std::size_t n = 0; n < doors.size(); ++n) doors[n]->Signal(signals[n].signal);
  const std::vector<double> ended = SecondsUntilEachEnds(processes, start, screenSeconds);
  for (std::size_t n = 0; n < doors.size(); ++n) {
    SCOPED_TRACE(signals[n].name);
    EXPECT_LT(ended[n], endSeconds);
    EXPECT_EQ(doors[n]->AwaitExit(screenSeconds), signals[n].status) << doors[n]->errorOutput();
  }
  EXPECT_FALSE(fs::exists(board.store()));
}

}  // namespace
}  // namespace zelphoria::testing
