/*
 * Writes each note to stderr at once or queues it in order; WriteHeld() empties the queue, so the
 * destructor's later call repeats nothing.
 */
#include "platform/standard_error_log.h"

#include <cstdio>

namespace zelphoria {

namespace {

void WriteNote(const std::string& line) {
  std::fprintf(stderr, "zelphoria: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void StandardErrorLog::Note(const std::string& line) {
  if (holdUntilEnd_) {
    held_.push_back(line);
  } else {
    WriteNote(line);
  }
}

void StandardErrorLog::WriteHeld() {
  for (const std::string& line : held_) WriteNote(line);
  held_.clear();
}

}  // namespace zelphoria
