// What the door costs under load: start-up with a full store, the CPU of a
// key wait, the bytes painted for a key, writes per remote text and the
// busiest screen against the line's speed. These are measurements, not
// tests: they report figures and never pass or fail on a time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "data/ad_store_file.h"
#include "door/screens/screens.h"
#include "door_links.h"
#include "door_process.h"
#include "drop_files.h"
#include "fake_host.h"
#include "fake_session.h"
#include "full_store.h"
#include "ncurses_peer.h"
#include "platform/clock.h"
#include "platform/terminfo.h"
#include "temp_dir.h"
#include "terminal/console_painter.h"
#include "terminal/console_screen.h"
#include "terminal/telnet.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria::bench {
namespace {

using testing::DoorOptions;
using testing::DoorProcess;
using testing::PseudoTerminal;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::TodayAsDoorWritesIt;

constexpr int lineBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr double slowLine = 2400;
constexpr double fastLine = 19200;

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double WireMilliseconds(std::size_t bytes, double bitsPerSecond) {
  return static_cast<double>(bytes) * lineBitsPerByte / bitsPerSecond * 1000.0;
}

// Reads whatever the door sends for `seconds`, so it never blocks on a full
// line; the text looked for never comes.
void KeepReading(DoorProcess& door, double seconds) {
  door.AwaitCaller(std::string("\x01never sent\x02"), seconds);
}

// What the kernel counts of a running process.
struct ProcessCpu {
  double onCpuNanoseconds = 0;  // /proc/<pid>/schedstat, first field
  long ticks = 0;               // utime + stime of /proc/<pid>/stat
  long contextSwitches = 0;     // voluntary and involuntary: each is a wake-up
};

ProcessCpu ReadProcessCpu(pid_t pid) {
  ProcessCpu cpu;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream(proc + "/schedstat") >> cpu.onCpuNanoseconds;
  const std::string stat = ReadWholeFile(proc + "/stat");
  // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) cpu.ticks += std::stol(field);
  }
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.find("ctxt_switches:") == std::string::npos) continue;
    cpu.contextSwitches += std::stol(line.substr(line.find(':') + 1));
  }
  return cpu;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Start-up to the first menu byte on the caller's line, measured from the
// fork of the built door. Argument: 1 with the full store, 0 with a first
// run's defaults (four categories, no ads).
void BM_StartUpToFirstMenuByte(benchmark::State& state) {
  TempDir node;
  if (state.range(0) == 1) {
    WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  } else {
    WriteDefaultNodeDirectory(node.path());
  }
  const double childrenBefore = ChildrenCpuSeconds();
  for (auto _ : state) {
    const double start = MonotonicNow();
    DoorProcess door(node.path());
    if (!door.AwaitCaller("\x1b[2J", 10.0)) {
      state.SkipWithError("the menu never came");
      break;
    }
    state.SetIterationTime(MonotonicNow() - start);
    door.Send("q");
    door.AwaitExit();
  }
  // The door's own CPU for a whole run: start-up, the menu, Quit.
  state.counters["door_cpu_ms_per_run"] =
      (ChildrenCpuSeconds() - childrenBefore) * 1000.0 / static_cast<double>(state.iterations());
  state.counters["store_bytes"] =
      static_cast<double>(std::filesystem::file_size(node.path() / adStoreFileName));
}
BENCHMARK(BM_StartUpToFirstMenuByte)
    ->ArgName("full_store")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A full store, and a DOOR32.SYS that names the caller's socket on
// descriptor 3 in place of the DORINFO1.DEF.
void WriteSocketNodeDirectory(const std::filesystem::path& dir) {
  WriteFullNodeDirectory(dir, TodayAsDoorWritesIt());
  std::filesystem::remove(dir / "DORINFO1.DEF");
  std::ofstream(dir / "DOOR32.SYS", std::ios::binary)
      << testing::Door32File({.commType = "2", .handle = "3"});
}

// The same from a DOOR32.SYS handing the caller over on a socket (comm
// type 2, descriptor 3), full store: against the pseudo-terminal above.
void BM_StartUpOnASocket(benchmark::State& state) {
  TempDir node;
  WriteSocketNodeDirectory(node.path());
  for (auto _ : state) {
    const double start = MonotonicNow();
    testing::DoorOnLink door(testing::Link::socket, node.path(), {"DOOR32.SYS"});
    if (!door.Await("\x1b[2J", 10.0)) {
      state.SkipWithError(("the menu never came: " + door.errors()).c_str());
      break;
    }
    state.SetIterationTime(MonotonicNow() - start);
    door.Type("q");
    door.AwaitExit();
  }
}
BENCHMARK(BM_StartUpOnASocket)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Start-up to the first menu byte when the door asks the caller's terminal
// (auto), in one run against today's start-up without asking: the socket
// of the row above, the caller answering each question as soon as it
// comes. Argument: 0 without asking, 1 asking a code-page-437 terminal, 2
// asking a UTF-8 one, 3 asking a terminal that never answers (the bounded
// wait). `answer_ms` is the time from the first question to the last
// answer the test sent.
void BM_StartUpAskingTheTerminal(benchmark::State& state) {
  TempDir node;
  WriteSocketNodeDirectory(node.path());
  const int mode = static_cast<int>(state.range(0));
  std::vector<std::string> arguments = {"DOOR32.SYS"};
  if (mode > 0) arguments = {"--caller-terminal", "auto", "DOOR32.SYS"};
  double answering = 0;
  for (auto _ : state) {
    const double start = MonotonicNow();
    testing::DoorOnLink door(testing::Link::socket, node.path(), arguments);
    if (mode > 0) {
      if (!door.Await("\x1b[6n", 10.0)) {
        state.SkipWithError(("no question came: " + door.errors()).c_str());
        break;
      }
      const double asked = MonotonicNow();
      if (mode < 3) {
        door.SendBytes(mode == 1 ? "\x1b[1;4R" : "\x1b[1;1R");
        door.Await("\x1b[255C\x1b[6n", 10.0);
        door.SendBytes("\x1b[25;80R");
        answering += MonotonicNow() - asked;
      }
      // The wipe, then the menu's own clear screen.
      door.Await("\x1b[2J", 10.0);
    }
    if (!door.Await("\x1b[2J", 10.0)) {
      state.SkipWithError(("the menu never came: " + door.errors()).c_str());
      break;
    }
    state.SetIterationTime(MonotonicNow() - start);
    door.Type("q");
    door.AwaitExit();
  }
  state.counters["answer_ms"] = answering * 1000.0 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartUpAskingTheTerminal)
    ->ArgName("asked")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUpAskingTheTerminal)
    ->ArgName("asked")
    ->Arg(3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The CPU the built door uses while it waits 10 seconds at the menu, with
// the caller's line and the operator's terminal on pseudo-terminals.
void BM_CpuWhileWaitingForAKey(benchmark::State& state) {
  constexpr double waitSeconds = 10.0;
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  for (auto _ : state) {
    PseudoTerminal operatorTerminal;
    DoorOptions options;
    options.operatorTerminal = &operatorTerminal;
    const double childrenBefore = ChildrenCpuSeconds();
    DoorProcess door(node.path(), std::move(options));
    if (!door.AwaitCaller("Quit", 10.0)) {
      state.SkipWithError("the menu never came");
      break;
    }
    KeepReading(door, 0.5);  // the console is painted before the wait
    const ProcessCpu before = ReadProcessCpu(door.pid());
    KeepReading(door, waitSeconds);
    const ProcessCpu after = ReadProcessCpu(door.pid());
    state.SetIterationTime(waitSeconds);
    door.Send("q");
    if (door.AwaitExit() != 0) state.SkipWithError("the door did not end with status 0");
    const double waitCpuMs = (after.onCpuNanoseconds - before.onCpuNanoseconds) / 1e6;
    state.counters["wait_cpu_ms"] = waitCpuMs;
    state.counters["wait_cpu_percent"] = waitCpuMs / (waitSeconds * 1000.0) * 100.0;
    state.counters["wait_cpu_ticks"] = static_cast<double>(after.ticks - before.ticks);
    state.counters["wait_wakeups"] =
        static_cast<double>(after.contextSwitches - before.contextSwitches);
    state.counters["whole_run_cpu_ms"] = (ChildrenCpuSeconds() - childrenBefore) * 1000.0;
  }
}
BENCHMARK(BM_CpuWhileWaitingForAKey)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// write() calls on the caller's line per SendRemote: the built door under
// strace against the same session on the fake host, whose port counts one
// write per SendRemote. The session: the menu, the board of category 1
// (one full page), No at the continue question, the menu again, Quit.
void BM_WritesPerSendRemote(benchmark::State& state) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) {
    state.SkipWithError("no strace");
    return;
  }
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  for (auto _ : state) {
    const FakeSession fake = RunFakeSession(node.path(), "1nq", TodayAsDoorWritesIt());
    const std::string log = (node.path() / "writes.log").string();
    DoorOptions options;
    options.tracer = {strace, "-f", "-y", "-e", "trace=write", "-e", "signal=none", "-o", log};
    DoorProcess door(node.path(), std::move(options));
    const std::string line = door.callerLine().slavePath();
    bool steps = door.AwaitCaller("Quit");
    door.Send("1");
    steps = steps && door.AwaitCaller("Cotinue");
    door.Send("n");
    steps = steps && door.AwaitCaller("Quit");
    door.Send("q");
    if (!steps || door.AwaitExit() != 0) {
      state.SkipWithError("the traced session did not run through");
      break;
    }
    std::ifstream trace(log);
    const std::regex toCaller("write\\(\\d+<" + std::regex_replace(line, std::regex("/"), "\\/") +
                              ">, .*\\) += (\\d+)$");
    int writes = 0;
    double written = 0;
    for (std::string entry; std::getline(trace, entry);) {
      std::smatch match;
      if (!std::regex_search(entry, match, toCaller)) continue;
      ++writes;
      written += std::stod(match[1]);
    }
    const auto sends = static_cast<double>(fake.remoteWrites.size());
    state.counters["send_remote_calls"] = sends;
    state.counters["write_calls"] = writes;
    state.counters["writes_per_send_remote"] = writes / sends;
    state.counters["bytes_written"] = written;
    state.counters["bytes_of_send_remote"] = static_cast<double>(fake.remoteBytes());
  }
}
BENCHMARK(BM_WritesPerSendRemote)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same session on the other links a board hands over: write() or
// send() calls on the caller's descriptor per SendRemote. The telnet link
// also sends its opening offer and its replies, counted apart.
void BM_WritesPerSendRemoteOnLinks(benchmark::State& state) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) {
    state.SkipWithError("no strace");
    return;
  }
  const auto link = static_cast<testing::Link>(state.range(0));
  const std::vector<std::string> arguments =
      link == testing::Link::pipes    ? std::vector<std::string>{"--stdio"}
      : link == testing::Link::socket ? std::vector<std::string>{"--socket", "3"}
                                      : std::vector<std::string>{"--telnet", "--socket", "3"};
  const std::string descriptor = link == testing::Link::pipes ? "1" : "3";
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  for (auto _ : state) {
    const FakeSession fake = RunFakeSession(node.path(), "1nq", TodayAsDoorWritesIt());
    const std::string log = (node.path() / "writes.log").string();
    testing::DoorOnLink door(
        link, node.path(), arguments,
        {strace, "-f", "-e", "trace=write,sendto", "-e", "signal=none", "-o", log});
    bool steps = door.Await("Quit");
    door.Type("1");
    steps = steps && door.Await("Cotinue");
    door.Type("n");
    steps = steps && door.Await("Quit");
    door.Type("q");
    if (!steps || door.AwaitExit() != 0) {
      state.SkipWithError("the traced session did not run through");
      break;
    }
    std::ifstream trace(log);
    const std::regex toCaller("(write|sendto)\\(" + descriptor + ", .*\\) += (\\d+)$");
    int writes = 0;
    double written = 0;
    for (std::string entry; std::getline(trace, entry);) {
      std::smatch match;
      if (!std::regex_search(entry, match, toCaller)) continue;
      ++writes;
      written += std::stod(match[2]);
    }
    // The telnet link's own: the offer, and nothing else unless asked.
    const int telnetOwn = link == testing::Link::telnetSocket ? 1 : 0;
    const auto sends = static_cast<double>(fake.remoteWrites.size());
    state.counters["send_remote_calls"] = sends;
    state.counters["write_calls"] = writes;
    state.counters["writes_per_send_remote"] = (writes - telnetOwn) / sends;
    state.counters["bytes_written"] = written;
    state.counters["bytes_of_send_remote"] = static_cast<double>(fake.remoteBytes());
  }
}
BENCHMARK(BM_WritesPerSendRemoteOnLinks)
    ->ArgName("link")
    ->Arg(static_cast<int>(testing::Link::pipes))
    ->Arg(static_cast<int>(testing::Link::socket))
    ->Arg(static_cast<int>(testing::Link::telnetSocket))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The busiest screen, a full board page (ten ads, two columns of five
// rows) with its continue question, built through the fake host: the CPU
// per page against the page's time on the wire.
void BM_BoardPageBuild(benchmark::State& state) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  testing::FakeDoor door(node.path());
  LoadTables(door.context, door.files);
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    door.port->writes.clear();
    door.port->Receive("n", door.clock.now);
    ShowCategoryBoard(door.context, 1);
  }
  const double cpuPerPage =
      (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  const std::size_t bytes = door.port->stream().size();
  state.counters["page_bytes"] = static_cast<double>(bytes);
  state.counters["send_remote_calls"] = static_cast<double>(door.port->writes.size());
  state.counters["wire_ms_2400"] = WireMilliseconds(bytes, slowLine);
  state.counters["wire_ms_19200"] = WireMilliseconds(bytes, fastLine);
  state.counters["build_cpu_us"] = cpuPerPage * 1e6;
  state.counters["wire_19200_over_cpu"] = WireMilliseconds(bytes, fastLine) / 1000.0 / cpuPerPage;
}
BENCHMARK(BM_BoardPageBuild)->Unit(benchmark::kMicrosecond);

// The same page for a caller on a UTF-8 terminal: each write through the
// UTF-8 filter on its way to the line. What the profile costs the line and
// the CPU.
void BM_BoardPageUtf8(benchmark::State& state) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  testing::FakeDoor door(node.path());
  LoadTables(door.context, door.files);
  door.port->Receive("n", door.clock.now);
  ShowCategoryBoard(door.context, 1);
  std::size_t bytes = 0;
  for (auto _ : state) {
    Utf8Output output;
    bytes = 0;
    for (const std::string& write : door.port->writes) bytes += output.Translate(write).size();
    benchmark::DoNotOptimize(bytes);
  }
  const std::size_t pageBytes = door.port->stream().size();
  state.counters["page_bytes"] = static_cast<double>(pageBytes);
  state.counters["utf8_bytes"] = static_cast<double>(bytes);
  state.counters["utf8_over_page"] = static_cast<double>(bytes) / static_cast<double>(pageBytes);
  state.counters["wire_ms_19200"] = WireMilliseconds(bytes, fastLine);
}
BENCHMARK(BM_BoardPageUtf8)->Unit(benchmark::kMicrosecond);

// What a telnet client sends from its start to a submitted ad: the answers
// to the door's offer with offers of its own, its window size and terminal
// type, then the keys of the menu, a category, three full lines each ended
// with CR NUL, and Yes.
std::string TelnetCallerTyping() {
  const auto command = [](unsigned char verb, unsigned char option) {
    return std::string{static_cast<char>(telnet::iac), static_cast<char>(verb),
                       static_cast<char>(option)};
  };
  const auto subnegotiation = [](const std::string& bytes) {
    return std::string{static_cast<char>(telnet::iac), static_cast<char>(telnet::sb)} + bytes +
           std::string{static_cast<char>(telnet::iac), static_cast<char>(telnet::se)};
  };
  constexpr unsigned char terminalType = 24;
  constexpr unsigned char windowSize = 31;
  std::string typed =
      command(telnet::doIt, telnet::echo) + command(telnet::doIt, telnet::suppressGoAhead) +
      command(telnet::doIt, telnet::binary) + command(telnet::will, telnet::binary) +
      command(telnet::will, terminalType) + command(telnet::will, windowSize) +
      subnegotiation(std::string("\x1f\0\x50\0\x18", 5)) +
      subnegotiation(std::string("\x18\0ANSI", 6));
  typed += "s1";
  constexpr std::size_t fullLine = 38;
  for (int line = 0; line < 3; ++line) typed += std::string(fullLine, 'x') + '\r' + '\0';
  typed += "y";
  return typed;
}

// The same page for a caller on a raw telnet socket: each of its writes
// encoded, and a caller's typing with its negotiation decoded. The telnet
// layer's CPU for a page against the page's time on the wire.
void BM_BoardPageTelnet(benchmark::State& state) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  testing::FakeDoor door(node.path());
  LoadTables(door.context, door.files);
  door.port->Receive("n", door.clock.now);
  ShowCategoryBoard(door.context, 1);
  const std::string typing = TelnetCallerTyping();
  std::size_t bytes = 0;
  std::size_t keys = 0;
  const double cpuBefore = ProcessCpuSeconds();
  for (auto _ : state) {
    bytes = 0;
    for (const std::string& write : door.port->writes) bytes += TelnetEncode(write).size();
    TelnetDecoder decoder;
    keys = decoder.Take(typing).keys.size();
    benchmark::DoNotOptimize(bytes);
    benchmark::DoNotOptimize(keys);
  }
  const double cpuPerPage =
      (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
  const double wireSeconds = WireMilliseconds(bytes, fastLine) / 1000.0;
  state.counters["page_bytes"] = static_cast<double>(door.port->stream().size());
  state.counters["telnet_bytes"] = static_cast<double>(bytes);
  state.counters["typed_bytes"] = static_cast<double>(typing.size());
  state.counters["typed_keys"] = static_cast<double>(keys);
  state.counters["wire_ms_19200"] = wireSeconds * 1000.0;
  state.counters["telnet_cpu_us"] = cpuPerPage * 1e6;
  state.counters["cpu_percent_of_wire_19200"] = cpuPerPage / wireSeconds * 100.0;
}
BENCHMARK(BM_BoardPageTelnet)->Unit(benchmark::kMicrosecond);

ColorDepth DepthOf(const benchmark::State& state) {
  return state.range(0) == 1 ? ColorDepth::trueColor : ColorDepth::standard;
}

// The terminal the painter's figures are for: xterm-256color, as terminfo
// describes it, at exactly 80 x 25.
const char* const measuredTerminal = "xterm-256color";

TerminalCapabilities MeasuredTerminal(ColorDepth depth, const char* type = measuredTerminal) {
  TerminalCapabilities terminal = OperatorTerminal(type, depth);
  terminal.rows = ConsoleScreen::rows;
  terminal.columns = ConsoleScreen::columns;
  return terminal;
}

TerminalCapabilities MeasuredTerminal(const benchmark::State& state) {
  return MeasuredTerminal(DepthOf(state));
}

// The board page painted on the operator's terminal: from the menu's frame
// to the board's, as the console view paints it at the continue question.
void BM_BoardPagePaint(benchmark::State& state) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt());
  const FakeSession session = RunFakeSession(node.path(), "1nq", TodayAsDoorWritesIt());
  if (session.frames.size() < 2) {
    state.SkipWithError("the session showed no board");
    return;
  }
  const ConsoleScreen& menu = session.frames[0];
  const ConsoleScreen& board = session.frames[1];
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string paint = PaintConsole(&menu, board, MeasuredTerminal(state));
    bytes = paint.size();
    benchmark::DoNotOptimize(paint);
  }
  state.counters["paint_bytes"] = static_cast<double>(bytes);
  state.counters["full_repaint_bytes"] =
      static_cast<double>(PaintConsole(nullptr, board, MeasuredTerminal(state)).size());
}
BENCHMARK(BM_BoardPagePaint)->ArgName("true_color")->Arg(0)->Arg(1);

// The frames of typing `text` into the first ad line: frame k is the
// console at the key wait after k keys (frame 0: the empty field, cursor in
// column 1). Empty when the session did not go that way.
std::vector<ConsoleScreen> AdEntryFrames(const std::string& text) {
  TempDir node;
  // Category 1 has room for one more ad, so Submit Ad reaches the entry.
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt(), maxAdsPerCategory - 1);
  // Submit, category 1, the text, Enter on all three lines, No, Quit.
  FakeSession session =
      RunFakeSession(node.path(), "s1" + text + "\r\r\rnq", TodayAsDoorWritesIt());
  constexpr std::size_t waitsBeforeEntry = 2;  // the menu, then the submit menu
  if (session.frames.size() < waitsBeforeEntry + text.size() + 1) return {};
  std::vector<ConsoleScreen> frames(session.frames.begin() + waitsBeforeEntry,
                                    session.frames.begin() + waitsBeforeEntry + text.size() + 1);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const int column = static_cast<int>(k);
    if (frames[k].cell(6, column).character != static_cast<unsigned char>(text[k - 1])) return {};
  }
  return frames;
}

const std::string typedText = "Bicycle for sale, red";

// One typed key in the ad entry, painted on the operator's terminal,
// against a full repaint of the same screen.
void BM_AdEntryKeyPaint(benchmark::State& state) {
  const std::vector<ConsoleScreen> frames = AdEntryFrames(typedText);
  if (frames.empty()) {
    state.SkipWithError("the session did not reach the ad entry");
    return;
  }
  const TerminalCapabilities depth = MeasuredTerminal(state);
  const std::size_t middle = frames.size() / 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PaintConsole(&frames[middle - 1], frames[middle], depth));
  }
  double keyBytes = 0;
  double keyMax = 0;
  double fullBytes = 0;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const auto key = static_cast<double>(PaintConsole(&frames[k - 1], frames[k], depth).size());
    keyBytes += key;
    keyMax = std::max(keyMax, key);
    fullBytes += static_cast<double>(PaintConsole(nullptr, frames[k], depth).size());
  }
  const auto keys = static_cast<double>(frames.size() - 1);
  state.counters["keys"] = keys;
  state.counters["key_bytes_mean"] = keyBytes / keys;
  state.counters["key_bytes_max"] = keyMax;
  state.counters["full_repaint_bytes"] = fullBytes / keys;
  state.counters["full_over_key"] = fullBytes / keyBytes;
}
BENCHMARK(BM_AdEntryKeyPaint)->ArgName("true_color")->Arg(0)->Arg(1);

// The full repaint itself, for its time.
void BM_AdEntryFullRepaint(benchmark::State& state) {
  const std::vector<ConsoleScreen> frames = AdEntryFrames(typedText);
  if (frames.empty()) {
    state.SkipWithError("the session did not reach the ad entry");
    return;
  }
  const TerminalCapabilities depth = MeasuredTerminal(state);
  const ConsoleScreen& frame = frames[frames.size() / 2];
  for (auto _ : state) benchmark::DoNotOptimize(PaintConsole(nullptr, frame, depth));
  state.counters["full_repaint_bytes"] =
      static_cast<double>(PaintConsole(nullptr, frame, depth).size());
}
BENCHMARK(BM_AdEntryFullRepaint)->ArgName("true_color")->Arg(0)->Arg(1);

// The keys of a long random session: categories, the letters of the menu,
// yes and no, text and Enter for the ad entry, Backspace; never Quit, so
// the session runs until the keys run out and the idle limit ends it.
std::string RandomSessionKeys(int count) {
  static constexpr char keys[] = "123456789sryn\r\r\b abcdefghijklmnopABCXYZ0.,-";
  std::mt19937 random(2026);
  std::string typed;
  for (int k = 0; k < count; ++k) typed += keys[random() % (sizeof keys - 1)];
  return typed;
}

enum class Change { menuToBoard, boardToMenu, submitMenuToEntry, adEntryKey, randomSession };

// The frames of a change: the first one is painted before measuring, the
// rest are measured one after another.
std::vector<ConsoleScreen> FramesOf(Change change) {
  TempDir node;
  WriteFullNodeDirectory(node.path(), TodayAsDoorWritesIt(), maxAdsPerCategory - 1);
  const auto session = [&](const std::string& keys) {
    return RunFakeSession(node.path(), keys, TodayAsDoorWritesIt()).frames;
  };
  const auto pair = [](const std::vector<ConsoleScreen>& frames, std::size_t from) {
    return frames.size() > from + 1 ? std::vector<ConsoleScreen>{frames[from], frames[from + 1]}
                                    : std::vector<ConsoleScreen>{};
  };
  switch (change) {
    case Change::menuToBoard:
      return pair(session("1nq"), 0);
    case Change::boardToMenu:
      return pair(session("1nq"), 1);
    case Change::submitMenuToEntry:
      return pair(session("s1\r\r\rnq"), 1);
    case Change::adEntryKey:
      return AdEntryFrames(typedText);
    case Change::randomSession:
      return session(RandomSessionKeys(2000));
  }
  return {};
}

// The door's painter against ncurses on the same frames, both for the same
// terminal type at 80 x 25: bytes per change (the mean over the changes of
// a sequence), and the door's bytes with exact colours too.
void BM_PaintAgainstNcurses(benchmark::State& state, Change change, const char* type) {
  const std::vector<ConsoleScreen> frames = FramesOf(change);
  if (frames.size() < 2) {
    state.SkipWithError("the session did not show these frames");
    return;
  }
  NcursesPeer peer(type);
  if (!peer.ready()) {
    state.SkipWithError("ncurses does not know the terminal");
    return;
  }
  const TerminalCapabilities terminal = MeasuredTerminal(ColorDepth::standard, type);
  for (auto _ : state) {
    for (std::size_t k = 1; k < frames.size(); ++k) {
      benchmark::DoNotOptimize(PaintConsole(&frames[k - 1], frames[k], terminal));
    }
  }
  double doorBytes = 0;
  double trueColorBytes = 0;
  double ncursesBytes = 0;
  double worstRatio = 0;
  int changesAboveNcurses = 0;
  peer.Paint(frames[0]);
  for (std::size_t k = 1; k < frames.size(); ++k) {
    const auto door = static_cast<double>(PaintConsole(&frames[k - 1], frames[k], terminal).size());
    const auto curses = static_cast<double>(peer.Paint(frames[k]));
    doorBytes += door;
    ncursesBytes += curses;
    trueColorBytes += static_cast<double>(
        PaintConsole(&frames[k - 1], frames[k], MeasuredTerminal(ColorDepth::trueColor, type))
            .size());
    if (curses > 0) worstRatio = std::max(worstRatio, door / curses);
    if (door > curses) ++changesAboveNcurses;
  }
  const auto changes = static_cast<double>(frames.size() - 1);
  state.counters["changes"] = changes;
  state.counters["door_bytes"] = doorBytes / changes;
  state.counters["ncurses_bytes"] = ncursesBytes / changes;
  state.counters["door_over_ncurses"] = doorBytes / ncursesBytes;
  state.counters["worst_change_door_over_ncurses"] = worstRatio;
  state.counters["changes_door_above_ncurses"] = changesAboveNcurses;
  state.counters["door_true_color_bytes"] = trueColorBytes / changes;
}
// xterm erases in the background colour; tmux does not, so the door
// writes blanks there.
#define PAINT_AGAINST_NCURSES(change, unit)                                                   \
  BENCHMARK_CAPTURE(BM_PaintAgainstNcurses, change##_xterm, Change::change, "xterm-256color") \
      ->Unit(unit);                                                                           \
  BENCHMARK_CAPTURE(BM_PaintAgainstNcurses, change##_tmux, Change::change, "tmux-256color")   \
      ->Unit(unit)
PAINT_AGAINST_NCURSES(menuToBoard, benchmark::kMicrosecond);
PAINT_AGAINST_NCURSES(boardToMenu, benchmark::kMicrosecond);
PAINT_AGAINST_NCURSES(submitMenuToEntry, benchmark::kMicrosecond);
PAINT_AGAINST_NCURSES(adEntryKey, benchmark::kMicrosecond);
PAINT_AGAINST_NCURSES(randomSession, benchmark::kMillisecond);

}  // namespace
}  // namespace zelphoria::bench
