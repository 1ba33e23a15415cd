#pragma once
// The board's log is the door's standard error. When that is a terminal, it
// shows the operator's or the caller's screen, which a note would tear: it
// waits for the end of the run.

#include <initializer_list>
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
  // Not noted a second time where the notes go to the sysop's log.
  void NoteRecorded(const std::string& line) override;
  // Writes what was held; called once the terminal is restored.
  void WriteHeld();

  // Standard error is the caller's line (a board that gives the door one
  // terminal or socket for all three): what was held and every later note
  // go to `events`, or nowhere without one, never onto the caller's screen.
  // `events` must outlive every later note.
  void Divert(EventLog* events);
  bool diverted() const { return diverted_; }

 private:
  bool holdUntilEnd_;
  std::vector<std::string> held_;
  bool diverted_ = false;
  EventLog* events_ = nullptr;
};

// Whether standard error is the file open on one of `descriptors`: the
// same device and inode.
bool StandardErrorIsOneOf(std::initializer_list<int> descriptors);

}  // namespace zelphoria
