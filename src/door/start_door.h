#pragma once

#include <filesystem>

namespace zelphoria {

class ConsoleScreen;
class ConsoleView;
class Keyboard;
class Clock;
class InputWaiter;
class PortOpener;

// The machine as the door sees it; tests fill it with fakes.
struct Host {
  ConsoleScreen& console;
  ConsoleView& view;
  Keyboard* keyboard;  // null: no local keyboard
  Clock& clock;
  InputWaiter& waiter;
  PortOpener& ports;
  std::filesystem::path nodeDirectory;
};

// Runs the start-up sequence and the main menu. Returns the exit status:
// 0 after quit, the idle limit or the drop-file message; non-zero after an
// error report, which is on the console when it returns.
int StartDoor(Host& host);

}  // namespace zelphoria
