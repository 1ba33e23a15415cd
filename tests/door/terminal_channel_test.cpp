#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "fake_host.h"

namespace zelphoria::testing {
namespace {

std::filesystem::path NoDirectory() { return std::filesystem::temp_directory_path(); }

TEST(SendLine, SendsPrefixLineLfCrRemotelyAndOnlyTheLineLocally) {
  FakeDoor door(NoDirectory());
  door.channel.SendLine("Press", "\x1b[0;36m");
  ASSERT_EQ(door.port->writes.size(), 1u);
  EXPECT_EQ(door.port->writes[0], "\x1b[0;36mPress\n\r");
  EXPECT_EQ(door.console.RowText(1).substr(0, 6), "Press ");
  EXPECT_EQ(door.console.cursorRow(), 2);
  EXPECT_EQ(door.console.cursorColumn(), 1);
}

TEST(SendLine, EmptyLineSendsLfCr) {
  FakeDoor door(NoDirectory());
  door.channel.SendLine("");
  EXPECT_EQ(door.port->stream(), "\n\r");
  EXPECT_EQ(door.console.cursorRow(), 2);
}

// Even with a port at hand, a local logon neither writes to it nor takes
// the bytes that come in on it.
TEST(LocalMode, NothingReachesThePortAndNothingIsReadFromIt) {
  FakeDoor door(NoDirectory(), /*localMode=*/true);
  FakePort& line = *door.unusedPort;
  door.channel.SendRemote("abc");
  door.channel.SendLine("line");
  line.Receive("z");
  door.keyboard.Type("x");
  EXPECT_EQ(door.channel.WaitKey(), "x");
  EXPECT_TRUE(line.writes.empty());
  EXPECT_EQ(door.console.RowText(1).substr(0, 4), "line");
}

// A key that comes exactly at the limit is still taken: only more than
// 120 seconds ends the run.
TEST(WaitKey, EndsTheRunAfter120SecondsAndNotBefore) {
  FakeDoor door(NoDirectory());
  const double start = door.clock.now;
  door.keyboard.Type("a", start + 120.0);
  EXPECT_EQ(door.channel.WaitKey(), "a");
  const double second = door.clock.now;
  EXPECT_THROW(door.channel.WaitKey(), EndOfRun);
  EXPECT_GT(door.clock.now - second, 120.0);
  EXPECT_LT(door.clock.now - second, 120.1);
}

// The caller's time ends the run amid a stream of keys; while it lasts,
// the idle limit ends a wait as ever.
TEST(WaitKey, EndsTheRunWhenTheCallersTimeIsUp) {
  const struct {
    double timeLeft;
    int keysTaken;
    double endsAfter;
  } cases[] = {{200.0, 6, 200.0}, {1000.0, 10, 300.0 + 120.0}};
  for (const auto& c : cases) {
    FakeDoor door(NoDirectory());
    const double start = door.clock.now;
    door.channel.EndRunAt(start + c.timeLeft);
    for (int n = 1; n <= 10; ++n) door.CallerTypes("k", start + 30.0 * n);
    int keys = 0;
    try {
      for (;;) {
        door.channel.WaitKey();
        ++keys;
      }
    } catch (const EndOfRun& end) {
      EXPECT_EQ(end.exitStatus, 0);
    }
    EXPECT_EQ(keys, c.keysTaken) << c.timeLeft;
    EXPECT_GT(door.clock.now - start, c.endsAfter) << c.timeLeft;
    EXPECT_LT(door.clock.now - start, c.endsAfter + 0.1) << c.timeLeft;
    EXPECT_TRUE(door.port->writes.empty());
  }
}

TEST(WaitKey, CallerByteWinsAndTheConsoleKeyIsKept) {
  FakeDoor door(NoDirectory());
  door.keyboard.Type(Extended(scan::up));
  door.CallerTypes("xy");
  EXPECT_EQ(door.channel.WaitKey(), "x");
  EXPECT_EQ(door.channel.WaitKey(), "y");
  EXPECT_EQ(door.channel.WaitKey(), Extended(scan::up));
}

// What the waiter reports decides how the run ends: a signal as an orderly
// end with 128 + its number, a hang-up or a failed wait as an error report.
struct InterruptionCase {
  const char* name;
  WaitOutcome outcome;
  int exitStatus;      // for an orderly end
  const char* report;  // for an error report; null: an orderly end
};

void PrintTo(const InterruptionCase& c, std::ostream* out) { *out << c.name; }

class WaitInterrupted : public ::testing::TestWithParam<InterruptionCase> {};

TEST_P(WaitInterrupted, EndsTheRunAsTheOutcomeSays) {
  const InterruptionCase& c = GetParam();
  for (const bool localWait : {false, true}) {
    FakeDoor door(NoDirectory());
    door.waiter.interruptions.push_back(c.outcome);
    try {
      localWait ? door.channel.WaitLocalKey() : static_cast<void>(door.channel.WaitKey());
      ADD_FAILURE() << "the wait went on";
    } catch (const EndOfRun& end) {
      EXPECT_EQ(c.report, nullptr);
      EXPECT_EQ(end.exitStatus, c.exitStatus);
    } catch (const DoorError& error) {
      ASSERT_NE(c.report, nullptr) << error.what();
      EXPECT_STREQ(error.what(), c.report);
    }
    EXPECT_TRUE(door.port->writes.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, WaitInterrupted,
    ::testing::Values(InterruptionCase{"Sigterm", WaitOutcome::Signal(SIGTERM), 143, nullptr},
                      InterruptionCase{"Sigint", WaitOutcome::Signal(SIGINT), 130, nullptr},
                      InterruptionCase{"Sighup", WaitOutcome::Signal(SIGHUP), 129, nullptr},
                      InterruptionCase{"FailedWait", WaitOutcome::Failed(EBADF), 0,
                                       "wait for a key or the caller's line: Bad file descriptor"}),
    [](const auto& info) { return std::string(info.param.name); });

// A write the line broke off for a signal ends the run as the signal does at
// a key wait.
TEST(SendRemote, WriteBrokenOffByASignalEndsTheRunWith128PlusTheSignal) {
  FakeDoor door(NoDirectory());
  door.port->writeInterruptedBy = SIGHUP;
  try {
    door.channel.SendRemote("a board page");
    ADD_FAILURE() << "the write went on";
  } catch (const EndOfRun& end) {
    EXPECT_EQ(end.exitStatus, 128 + SIGHUP);
  }
}

// A resize of the operator's terminal paints the console again, whole, and
// the wait goes on; the caller gets nothing.
TEST(WaitKey, ResizeRepaintsTheConsoleAndTheWaitGoesOn) {
  for (const bool localWait : {false, true}) {
    FakeDoor door(NoDirectory());
    int shows = 0;
    door.view.onShow = [&shows] { ++shows; };
    door.waiter.interruptions.push_back(WaitOutcome::Resized());
    door.keyboard.Type("x", door.clock.now + 1.0);
    localWait ? door.channel.WaitLocalKey() : static_cast<void>(door.channel.WaitKey());
    EXPECT_EQ(door.view.resizes, 1);
    EXPECT_EQ(shows, 2);
    EXPECT_TRUE(door.port->writes.empty());
  }
}

TEST(WaitKey, HangUpOfTheLineEndsWithAReportNamingIt) {
  FakeDoor door(NoDirectory());
  door.waiter.interruptions.push_back(WaitOutcome::HungUp());
  try {
    door.channel.WaitKey();
    FAIL() << "the wait went on";
  } catch (const DoorError& error) {
    EXPECT_STREQ(error.what(), "wait for the caller's line COM1 (fake line): the line hung up");
  }
}

// The caller typed ahead and went: the keys that came before are read and
// nothing more is sent; once they are taken the run ends as a hang-up,
// without waiting for more.
TEST(SendRemote, AfterAHangUpTheKeysSentBeforeAreStillRead) {
  FakeDoor door(NoDirectory());
  door.port->Receive("yq");
  door.port->hungUp = true;
  door.channel.SendRemote("a board page");
  door.port->hungUp = false;
  door.channel.SendLine("more");
  EXPECT_EQ(door.channel.WaitKey(), "y");
  EXPECT_EQ(door.channel.WaitKey(), "q");
  door.keyboard.Type("x", door.clock.now + 1.0);
  try {
    door.channel.WaitKey();
    FAIL() << "the wait went on";
  } catch (const LineHungUp& error) {
    EXPECT_STREQ(error.what(), "write to the caller's line COM1 (fake line): the line hung up");
  }
  EXPECT_TRUE(door.port->writes.empty());
}

}  // namespace
}  // namespace zelphoria::testing
