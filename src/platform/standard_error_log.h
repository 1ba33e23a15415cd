#pragma once
// The board's log is the door's standard error. When that is a terminal, it
// shows the operator's or the caller's screen, which a note would tear: it
// waits for the end of the run.

#include <string>
#include <vector>

#include "terminal/host.h"

namespace zelphoria {

class StandardErrorLog : public ErrorLog {
 public:
  explicit StandardErrorLog(bool holdUntilEnd) : holdUntilEnd_(holdUntilEnd) {}
  // Whatever a failure left held is written at the very end.
  ~StandardErrorLog() override { WriteHeld(); }
  StandardErrorLog(const StandardErrorLog&) = delete;
  StandardErrorLog& operator=(const StandardErrorLog&) = delete;

  void Note(const std::string& line) override;
  // Writes what was held; called once the terminal is restored.
  void WriteHeld();

 private:
  bool holdUntilEnd_;
  std::vector<std::string> held_;
};

}  // namespace zelphoria
