#include "door/caller_terminal_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "door/start_door.h"
#include "drop_files.h"
#include "fake_host.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

const std::string widthQuestion = "\r\xEF\xBB\xBF\x1b[6n\r";
const std::string sizeQuestion = "\x1b[255B\x1b[255C\x1b[6n\r";
const std::string wipe = "\x1b[2J\x1b[H\r";

// What the caller's terminal sends, and when (seconds after the door asks).
struct Answer {
  std::string bytes;
  double after;
};

struct ProbeCase {
  const char* name;
  std::vector<Answer> answers;
  CallerTerminal terminal;
  CallerTerminalFound::How how;
  std::optional<CursorReport> size;
  std::string keys;       // what the first key waits get, in order
  std::string questions;  // what the door sent before it wiped
  bool noAnsi = false;    // the drop file's word
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class CallerTerminalProbe : public ::testing::TestWithParam<ProbeCase> {
 protected:
  TempDir dir;
};

TEST_P(CallerTerminalProbe, FindsTheTerminalKeepsTheKeysAndWipesTheQuestions) {
  const ProbeCase& c = GetParam();
  FakeDoor door(dir.path());
  const double asked = door.clock.now;
  for (const Answer& answer : c.answers) door.CallerTypes(answer.bytes, asked + answer.after);
  DropInfo drop;
  drop.noAnsi = c.noAnsi;

  const CallerTerminalFound found = AskCallerTerminal(door.channel, drop);

  EXPECT_EQ(found.terminal, c.terminal);
  EXPECT_EQ(found.how, c.how);
  EXPECT_EQ(found.screenSize, c.size);
  EXPECT_EQ(door.machine.line.terminals, std::vector<CallerTerminal>{c.terminal});
  const bool answered = c.how == CallerTerminalFound::How::answer;
  EXPECT_EQ(found.position.has_value(), answered);
  EXPECT_EQ(door.port->stream(), c.questions + (c.noAnsi && !answered ? "\n\r" : wipe));
  // A terminal that never answers costs the two seconds, no more.
  if (!answered) {
    EXPECT_DOUBLE_EQ(door.clock.now - asked, terminalAnswerSeconds);
  }
  std::string keys;
  for (std::size_t k = 0; k < c.keys.size(); ++k) keys += door.channel.WaitKey();
  EXPECT_EQ(keys, c.keys);
}

using How = CallerTerminalFound::How;

INSTANTIATE_TEST_SUITE_P(
    Terminals, CallerTerminalProbe,
    ::testing::Values(
        ProbeCase{"Utf8InColumnOne",
                  {{"\x1b[1;1R", 0.05}, {"\x1b[24;80R", 0.1}},
                  CallerTerminal::utf8,
                  How::answer,
                  CursorReport{24, 80},
                  "",
                  widthQuestion + sizeQuestion},
        ProbeCase{"Utf8InColumnTwo",
                  {{"\x1b[7;2R\x1b[50;132R", 0.05}},
                  CallerTerminal::utf8,
                  How::answer,
                  CursorReport{50, 132},
                  "",
                  widthQuestion + sizeQuestion},
        ProbeCase{"Cp437InColumnFour",
                  {{"\x1b[1;4R", 0.05}, {"\x1b[25;80R", 0.1}},
                  CallerTerminal::cp437,
                  How::answer,
                  CursorReport{25, 80},
                  "",
                  widthQuestion + sizeQuestion},
        ProbeCase{"LateButWithinTheWait",
                  {{"\x1b[1;4R", 1.9}, {"\x1b[25;80R", 3.8}},
                  CallerTerminal::cp437,
                  How::answer,
                  CursorReport{25, 80},
                  "",
                  widthQuestion + sizeQuestion},
        ProbeCase{"InPieces",
                  {{"\x1b", 0.1}, {"[1", 0.2}, {";", 0.3}, {"1R\x1b[2", 0.4}, {"4;80R", 0.5}},
                  CallerTerminal::utf8,
                  How::answer,
                  CursorReport{24, 80},
                  "",
                  widthQuestion + sizeQuestion},
        // An arrow key and letters before, between and after the answers,
        // and a UTF-8 letter that must come out as its code-page-437 byte.
        ProbeCase{"KeysTypedInBetween",
                  {{"s\x1b[A", 0.01},
                   {"\x1b[1;1R", 0.05},
                   {"\xC3\xA9", 0.06},
                   {"\x1b[24;80R", 0.1},
                   {"1", 0.2}},
                  CallerTerminal::utf8,
                  How::answer,
                  CursorReport{24, 80},
                  "s\x1b[A\x82"
                  "1",
                  widthQuestion + sizeQuestion},
        ProbeCase{"AnswersOnlyTheFirst",
                  {{"\x1b[3;4R", 0.05}, {"q", 2.5}},
                  CallerTerminal::cp437,
                  How::answer,
                  std::nullopt,
                  "q",
                  widthQuestion + sizeQuestion},
        ProbeCase{"NeverAnswers",
                  {{"x", 0.5}},
                  CallerTerminal::cp437,
                  How::noAnswer,
                  std::nullopt,
                  "x",
                  widthQuestion},
        ProbeCase{"NeverAnswersAndTheDropFileSaysNoAnsi",
                  {},
                  CallerTerminal::ascii,
                  How::noAnswer,
                  std::nullopt,
                  "",
                  widthQuestion,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

class RecordedEvents : public EventLog {
 public:
  void SetCaller(const std::string&, const std::string&) override {}
  void Record(const std::string& event) override { events.push_back(event); }
  std::vector<std::string> events;
};

// A whole run: the asked terminal gets the questions, the wipe and then
// every byte a run without asking sends; the log says what was found.
class AskedRun : public ::testing::Test {
 protected:
  std::string Run(bool ask, const std::vector<Answer>& answers) {
    FakeClock clock;
    FakeMachine machine(clock);
    machine.hasKeyboard = false;
    machine.onOpen = [&](FakePort& port) {
      for (const Answer& answer : answers) port.Receive(answer.bytes, clock.now + answer.after);
    };
    ConsoleScreen console;
    Host host{console, machine, clock, dir.path()};
    host.askCallerTerminal = ask;
    host.events = &events;
    dir.Write("DORINFO1.DEF", StandardDropFile("COM1"));
    EXPECT_EQ(StartDoor(host).status, 0);
    return machine.line.stream();
  }

  TempDir dir;
  RecordedEvents events;
};

TEST_F(AskedRun, SendsTodaysStreamAfterTheQuestionsAndLogsTheAnswer) {
  const std::string today = Run(false, {{"q", 0.5}});
  EXPECT_EQ(events.events.back(), "end of run, status 0");
  EXPECT_NE(std::find(events.events.begin(), events.events.end(),
                      "caller's terminal: cp437, the default"),
            events.events.end());
  events.events.clear();

  // The caller quits before the answer to the size comes.
  const std::string asked = Run(true, {{"\x1b[1;4R", 0.05}, {"q\x1b[25;80R", 0.1}});
  EXPECT_EQ(asked, widthQuestion + sizeQuestion + wipe + today);
  EXPECT_NE(std::find(events.events.begin(), events.events.end(),
                      "caller's terminal: cp437, by its answer (column 4), screen 80x25"),
            events.events.end());
}

TEST(CallerTerminalEvent, SaysWhatWasFoundAndHow) {
  const auto found = [](CallerTerminal terminal, CallerTerminalFound::How how) {
    CallerTerminalFound f;
    f.terminal = terminal;
    f.how = how;
    return f;
  };
  CallerTerminalFound answered = found(CallerTerminal::utf8, How::answer);
  answered.position = CursorReport{1, 2};
  CallerTerminalFound quiet = found(CallerTerminal::cp437, How::noAnswer);
  quiet.waitedSeconds = 2.0;
  quiet.dropFileSaysNoAnsi = true;
  const CallerTerminalFound set = found(CallerTerminal::utf8, How::setting);
  const CallerTerminalHints none;
  const CallerTerminalHints telnet{"XTERM-256COLOR", 132, 50};
  const struct {
    const CallerTerminalFound& found;
    const CallerTerminalHints& hints;
    std::string event;
  } cases[] = {
      {answered, none, "caller's terminal: utf8, by its answer (column 2), no size"},
      {answered, telnet,
       "caller's terminal: utf8, by its answer (column 2), no size; telnet terminal type "
       "XTERM-256COLOR; telnet window 132x50"},
      {quiet, none,
       "caller's terminal: cp437, no answer within 2000 ms, by the drop file (no ANSI)"},
      {set, none, "caller's terminal: utf8, by the option"},
  };
  for (const auto& c : cases) EXPECT_EQ(CallerTerminalEvent(c.found, c.hints), c.event);
}

}  // namespace
}  // namespace zelphoria::testing
