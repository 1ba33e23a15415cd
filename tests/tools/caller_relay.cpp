// The caller's side of a door for tests: a terminal of its own (the one it
// runs on, a tmux pane) wired to the door through a pseudo-terminal. It opens
// the master, holds the slave open the way a board holds its line, and
// writes the slave's path to the file named by its argument, so the door can
// be started with that path as its port. Bytes from the door reach this
// terminal as a caller's ANSI terminal would show them: code page 437 as
// UTF-8, ESC[2J also homing the cursor, just as the door's UTF-8 profile
// sends them. With --utf8 the bytes pass as they are: the door itself speaks
// to a UTF-8 terminal. Keys typed here go to the door as they are.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "terminal/utf8_caller_line.h"

namespace {

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

// Raw in both directions: keys unprocessed, and no LF turned into CR LF on
// the way out, so the door's own line ends are what moves the cursor.
bool MakeRaw(int fd) {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return false;
  cfmakeraw(&modes);
  return tcsetattr(fd, TCSANOW, &modes) == 0;
}

// Writes the slave's path so that a reader never sees half of it.
bool PublishPath(const std::string& file, const std::string& path) {
  const std::string temporary = file + ".part";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fputs(path.c_str(), out) >= 0;
  if (std::fclose(out) != 0 || !written) return false;
  return std::rename(temporary.c_str(), file.c_str()) == 0;
}

// Relays until this terminal goes away.
int Relay(int master, bool translate) {
  zelphoria::Utf8Output filter;
  char buffer[4096];
  for (;;) {
    pollfd watch[2] = {{master, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if ((watch[0].revents & POLLIN) != 0) {
      const ssize_t count = read(master, buffer, sizeof buffer);
      if (count > 0) {
        const std::string_view received(buffer, static_cast<std::size_t>(count));
        const std::string shown = translate ? filter.Translate(received) : std::string(received);
        if (!WriteAll(STDOUT_FILENO, shown)) return 0;
      }
    }
    if ((watch[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count <= 0) return 0;
      if (!WriteAll(master, {buffer, static_cast<std::size_t>(count)})) return 1;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool passAsTheyAre = argc == 3 && std::string_view(argv[1]) == "--utf8";
  if (argc != 2 && !passAsTheyAre) {
    std::fprintf(stderr, "usage: caller_relay [--utf8] PATH-FILE\n");
    return 2;
  }
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("caller_relay: pseudo-terminal");
    return 1;
  }
  char name[128];
  if (ptsname_r(master, name, sizeof name) != 0) return 1;
  // The board's own hold on the line: the master never sees a hang-up, and
  // the line stays up between doors.
  const int line = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (line < 0 || !MakeRaw(line)) return 1;
  if (!MakeRaw(STDIN_FILENO) || !MakeRaw(STDOUT_FILENO)) return 1;
  if (!PublishPath(argv[argc - 1], name)) return 1;
  const int status = Relay(master, !passAsTheyAre);
  close(line);
  return status;
}
