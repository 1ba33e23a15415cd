#include "terminal/newest_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace zelphoria::testing {
namespace {

// A frame named by the text on its first row; the painter's bytes name the
// frames they go between.
ConsoleScreen Frame(const std::string& name) {
  ConsoleScreen screen;
  screen.WriteText(name);
  return screen;
}

std::string NameOf(const ConsoleScreen* screen) {
  if (screen == nullptr) return "-";
  const std::string row = screen->RowText(1);
  return row.substr(0, row.find(' '));
}

NewestFrame Frames() {
  return NewestFrame([](const ConsoleScreen* last, const ConsoleScreen& next) {
    std::string frames = "[";
    return frames.append(NameOf(last)).append(">").append(NameOf(&next)).append("]");
  });
}

// Takes up to `room` bytes of what waits, as a terminal with that much room.
std::string Take(NewestFrame& frames, std::size_t room) {
  std::string taken;
  while (taken.size() < room && frames.Pending()) {
    const std::string_view bytes = frames.Unsent().substr(0, room - taken.size());
    taken += bytes;
    frames.Sent(bytes.size());
  }
  return taken;
}

TEST(NewestFrame, FramesQueuedWhileTheTerminalStallsAreSkippedForTheNewest) {
  NewestFrame frames = Frames();
  frames.Queue(Frame("A"));
  EXPECT_EQ(Take(frames, 3), "[->");  // the terminal stalls in the middle of A
  frames.Queue(Frame("B"));
  frames.Queue(Frame("C"));
  EXPECT_TRUE(frames.Pending());
  EXPECT_EQ(NameOf(frames.Newest()), "C");
  // A is finished (the terminal must not be left inside a sequence), then
  // the difference from A straight to C; B is never painted.
  EXPECT_EQ(Take(frames, 100), "A][A>C]");
  EXPECT_FALSE(frames.Pending());
  EXPECT_EQ(NameOf(frames.Painted()), "C");
}

TEST(NewestFrame, NothingWaitsOnceAFrameIsSentWhole) {
  NewestFrame frames = Frames();
  EXPECT_FALSE(frames.Pending());
  EXPECT_EQ(frames.Newest(), nullptr);
  frames.Queue(Frame("A"));
  EXPECT_EQ(Take(frames, 100), "[->A]");
  EXPECT_FALSE(frames.Pending());
  EXPECT_TRUE(frames.Unsent().empty());
  frames.Queue(Frame("B"));
  EXPECT_EQ(Take(frames, 100), "[A>B]");
}

}  // namespace
}  // namespace zelphoria::testing
