// What a board leaves open when it starts the door: the door lets go of it
// before it talks to the caller, and keeps the caller's socket.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_process.h"
#include "drop_files.h"
#include "temp_dir.h"
#include "wait.h"

namespace zelphoria::testing {
namespace {

constexpr int boardListener = 7;  // as a board's listening socket
constexpr int nodeLockFile = 9;   // as a node's lock file
constexpr int callerSocket = 5;   // DOOR32.SYS line 2

bool DoorHolds(pid_t pid, int descriptor) {
  return std::filesystem::exists("/proc/" + std::to_string(pid) + "/fd/" +
                                 std::to_string(descriptor));
}

// Out of the way of the numbers the child gives them.
int Moved(int descriptor) {
  const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, 100);
  close(descriptor);
  return moved;
}

int ListeningSocket() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0) {
    ADD_FAILURE() << "no listening socket";
  }
  return Moved(listener);
}

// The board's own descriptors, left open without close-on-exec.
void LeaveOpen(int descriptor, int as) {
  dup2(descriptor, as);  // dup2 clears close-on-exec on the copy
}

TEST(InheritedDescriptors, TheBoardsAreClosedAndTheCallersLineWorks) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  const int listener = ListeningSocket();
  const int lockFile =
      Moved(open((node.path() / "node.lck").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600));
  ASSERT_GE(lockFile, 0);
  DoorOptions options;
  options.inChild = [&] {
    LeaveOpen(listener, boardListener);
    LeaveOpen(lockFile, nodeLockFile);
  };
  DoorProcess door(node.path(), options);
  ASSERT_TRUE(door.AwaitCaller("Zelphoria Classified Ads")) << door.callerSaw();

  EXPECT_FALSE(DoorHolds(door.pid(), boardListener));
  EXPECT_FALSE(DoorHolds(door.pid(), nodeLockFile));
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0);
  close(listener);
  close(lockFile);
}

TEST(InheritedDescriptors, TheCallersSocketFromTheDropFileStays) {
  TempDir node;
  node.Write("DOOR32.SYS", Door32File({.commType = "2", .handle = std::to_string(callerSocket)}));
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  pair[1] = Moved(pair[1]);
  const int listener = ListeningSocket();
  DoorOptions options;
  options.arguments = {"DOOR32.SYS"};
  options.inChild = [&] {
    LeaveOpen(pair[1], callerSocket);
    LeaveOpen(listener, boardListener);
  };
  DoorProcess door(node.path(), options);
  close(pair[1]);
  std::string seen;
  const bool menu = PollUntil(
      [&] {
        char buffer[4096];
        const ssize_t got = recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) seen.append(buffer, static_cast<std::size_t>(got));
        return seen.find("Zelphoria Classified Ads") != std::string::npos;
      },
      10.0);
  ASSERT_TRUE(menu) << seen;

  EXPECT_TRUE(DoorHolds(door.pid(), callerSocket));
  EXPECT_FALSE(DoorHolds(door.pid(), boardListener));
  ASSERT_EQ(send(pair[0], "q", 1, 0), 1);
  EXPECT_EQ(door.AwaitExit(), 0);
  close(pair[0]);
  close(listener);
}

}  // namespace
}  // namespace zelphoria::testing
