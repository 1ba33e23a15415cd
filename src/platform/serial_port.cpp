#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/door_error.h"
#include "platform/clock.h"
#include "platform/room_to_write.h"
#include "platform/stream_line.h"

namespace zelphoria {

namespace {

struct Speed {
  int bitsPerSecond;
  speed_t code;
};

constexpr Speed speeds[] = {{300, B300},     {1200, B1200},   {2400, B2400},
                            {4800, B4800},   {9600, B9600},   {19200, B19200},
                            {38400, B38400}, {57600, B57600}, {115200, B115200}};

// The lookup is exact: 9600 gives B9600, while 14400 is not in the table and gives nullopt.
std::optional<speed_t> SpeedCode(int bitsPerSecond) {
  for (const Speed& speed : speeds) {
    if (speed.bitsPerSecond == bitsPerSecond) return speed.code;
  }
  return std::nullopt;
}

// Call it only when HandshakeReady is false: with both lines up it would still name
// data-set-ready. With CTS up and DSR down it rightly names that line alone.
std::string MissingHandshake(int lines) {
  const bool cts = (lines & TIOCM_CTS) != 0;
  const bool dsr = (lines & TIOCM_DSR) != 0;
  const char* missing = !cts && !dsr ? "clear-to-send and data-set-ready lines"
                        : !cts       ? "clear-to-send line"
                                     : "data-set-ready line";
  return std::string("the modem's ") + missing + " did not come up within one second";
}

// EIO is a terminal that hung up.
bool IsTerminalHangUp(int error) { return error == EIO; }

bool HandshakeReady(int lines) { return (lines & TIOCM_CTS) != 0 && (lines & TIOCM_DSR) != 0; }

}  // namespace

std::optional<int> ModemControl::Lines(int fd) const {
  int lines = 0;
  if (ioctl(fd, TIOCMGET, &lines) != 0) return std::nullopt;
  return lines;
}

bool ModemControl::Raise(int fd, int lines) const { return ioctl(fd, TIOCMBIS, &lines) == 0; }

std::optional<int> ModemControl::Unsent(int fd) const {
  int unsent = 0;
  if (ioctl(fd, TIOCOUTQ, &unsent) != 0) return std::nullopt;
  return unsent;
}

PosixSerialPort::PosixSerialPort(const SerialLineRequest& request, const std::string& device,
                                 std::unique_ptr<ModemControl> modem, const EndingSignals* signals,
                                 double stallLimit)
    : modem_(std::move(modem)),
      signals_(signals),
      stallLimit_(stallLimit),
      name_("COM" + std::to_string(request.portNumber) + " (" + device + ")"),
      keepDtr_(request.keepDtr),
      received_(IsTerminalHangUp) {
  if (!SpeedCode(request.bitsPerSecond)) {
    Fail("open the caller's port",
         "no line runs at " + std::to_string(request.bitsPerSecond) + " bits per second");
  }
  // Non-blocking from the start: an open must not wait for a carrier.
  fd_.Reset(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd_.valid()) throw SystemError("open the caller's port", name_, errno);
  if (!isatty(fd_.get())) Fail("open the caller's port", "not a terminal device");
  try {
    hasModemLines_ = ModemLines().has_value();
    Configure(request);
    if (hasModemLines_) {
      if (!modem_->Raise(fd_.get(), TIOCM_DTR | TIOCM_RTS)) {
        Fail("raise DTR and RTS on the caller's port", std::strerror(errno));
      }
    }
    AwaitHandshake("open the caller's port");
  } catch (...) {
    RestoreModes();
    throw;
  }
}

PosixSerialPort::~PosixSerialPort() {
  // Output the line would not take is dropped first, or RestoreModes would wait for it to drain.
  if (stalled_) tcflush(fd_.get(), TCOFLUSH);
  RestoreModes();
}

// Does nothing until Configure has saved the modes, so an open that failed earlier changes
// nothing.
void PosixSerialPort::RestoreModes() const {
  if (!savedModes_) return;
  AwaitDrained();
  termios modes = *savedModes_;
  // Speed 0 would drop DTR at once.
  if (cfgetospeed(&modes) == B0) {
    // The speed now in use stands in for a saved speed of 0.
    termios current{};
    if (tcgetattr(fd_.get(), &current) == 0) {
      cfsetispeed(&modes, cfgetispeed(&current));
      cfsetospeed(&modes, cfgetospeed(&current));
    }
  }
  // HUPCL makes the last close drop DTR. It follows keepDtr_ here, whatever the saved modes said.
  modes.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  if (!keepDtr_) modes.c_cflag |= HUPCL;
  tcsetattr(fd_.get(), TCSANOW, &modes);
}

// Gives up when the count has not fallen for over one second, or when the whole wait passes the
// stall limit. With 500 bytes left, a fall to 480 starts the second anew; staying at 480 ends the
// wait. A device that cannot tell its count is not waited for.
void PosixSerialPort::AwaitDrained() const {
  const double start = MonotonicNow();
  double progress = start;
  std::optional<int> left = modem_->Unsent(fd_.get());
  while (left && *left > 0) {
    const double now = MonotonicNow();
    if (now - progress > handshakeSeconds || now - start > stallLimit_) return;
    poll(nullptr, 0, 10);
    const std::optional<int> nowLeft = modem_->Unsent(fd_.get());
    if (nowLeft && *nowLeft < *left) progress = MonotonicNow();
    left = nowLeft;
  }
}

void PosixSerialPort::Configure(const SerialLineRequest& request) {
  const std::string operation = "set up the caller's port";
  termios settings{};
  if (tcgetattr(fd_.get(), &settings) != 0) Fail(operation, std::strerror(errno));
  // Saved before any change, since RestoreModes gives back exactly these.
  savedModes_ = settings;
  cfmakeraw(&settings);
  // cfmakeraw clears IXON but not these two, which would also give the XON and XOFF bytes a
  // meaning of their own.
  settings.c_iflag &= ~static_cast<tcflag_t>(IXOFF | IXANY);
  // Both CLOCAL and CRTSCTS are cleared so that just one of them is set below, and HUPCL so that
  // the request alone decides it.
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | HUPCL | CLOCAL | CRTSCTS);
  settings.c_cflag |= CS8 | CREAD;
  if (!request.keepDtr) settings.c_cflag |= HUPCL;
  // A modem line: a dropped carrier is a hang-up, and the modem's CTS paces
  // what is sent. A line without modem signals is always connected.
  settings.c_cflag |= hasModemLines_ ? CRTSCTS : CLOCAL;
  // With a minimum of 0, a read that finds nothing may return 0, which ReadByte takes for a
  // hang-up. With 1, an idle non-blocking line gives EAGAIN instead.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  // The constructor has already refused speeds without a code, so there is a value to take.
  const speed_t speed = *SpeedCode(request.bitsPerSecond);
  cfsetispeed(&settings, speed);
  cfsetospeed(&settings, speed);
  if (tcsetattr(fd_.get(), TCSANOW, &settings) != 0) Fail(operation, std::strerror(errno));
  // tcsetattr succeeds when any one setting took: check the ones that matter.
  termios taken{};
  if (tcgetattr(fd_.get(), &taken) != 0) Fail(operation, std::strerror(errno));
  if (cfgetospeed(&taken) != speed || (taken.c_cflag & (CSIZE | PARENB | CSTOPB)) != CS8) {
    Fail(operation, "the device does not take " + std::to_string(request.bitsPerSecond) +
                        " bits per second, 8 data bits, no parity, 1 stop bit");
  }
}

std::optional<int> PosixSerialPort::ModemLines() const { return modem_->Lines(fd_.get()); }

// Returns at once on a line without modem signals, and also when the signals can no longer be
// read. The lines are read before the deadline is checked, so a modem that is ready passes on the
// first turn; otherwise they are read again every 10 milliseconds.
void PosixSerialPort::AwaitHandshake(const std::string& operation) const {
  if (!hasModemLines_) return;
  const double deadline = MonotonicNow() + handshakeSeconds;
  for (;;) {
    const std::optional<int> lines = ModemLines();
    if (!lines || HandshakeReady(*lines)) return;
    if (MonotonicNow() >= deadline) Fail(operation, MissingHandshake(*lines));
    poll(nullptr, 0, 10);
  }
}

void PosixSerialPort::AwaitRoom() {
  // Set before the wait and cleared only after it succeeds. A failure or an ending signal leaves
  // by exception with it still true, which tells the destructor to discard the output.
  stalled_ = true;
  // While the modem holds its lines down past the handshake's second, the
  // write fails with what is missing.
  const auto handshake = [this](double waited) {
    // An empty reason keeps the wait going. With CTS down, the first second passes quietly and the
    // next turn fails the write, long before the default stall limit of 30 seconds.
    if (!hasModemLines_ || waited <= handshakeSeconds) return std::string();
    const std::optional<int> lines = ModemLines();
    return lines && !HandshakeReady(*lines) ? MissingHandshake(*lines) : std::string();
  };
  if (const std::string reason = AwaitRoomToWrite(fd_.get(), signals_, stallLimit_, handshake);
      !reason.empty()) {
    Fail("write to the caller's line", reason);
  }
  stalled_ = false;
}

void PosixSerialPort::Write(std::string_view bytes) {
  const std::string operation = "write to the caller's line";
  AwaitHandshake(operation);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd_.get(), bytes.data() + written, bytes.size() - written);
    if (count > 0) {
      written += static_cast<std::size_t>(count);
    } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      AwaitRoom();
    } else if (count < 0 && errno != EINTR) {
      Fail(operation, LineFailureReason(errno, IsTerminalHangUp));
    }
  }
}

std::optional<unsigned char> PosixSerialPort::ReadByte() {
  return received_.ReadByte(fd_.get(), name_);
}

void PosixSerialPort::Fail(const std::string& operation, const std::string& reason) const {
  FailOnLine(operation, name_, reason);
}

}  // namespace zelphoria
