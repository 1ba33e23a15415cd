#include "platform/standard_error_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace zelphoria {

namespace {

void WriteNote(const std::string& line) {
  std::fprintf(stderr, "zelphoria: %s\n", line.c_str());
  std::fflush(stderr);
}

}  // namespace

void StandardErrorLog::Note(const std::string& line) {
  if (diverted_) {
    RecordEvent(events_, line);
  } else if (holdUntilEnd_) {
    held_.push_back(line);
  } else {
    WriteNote(line);
  }
}

void StandardErrorLog::NoteRecorded(const std::string& line) {
  if (!diverted_) Note(line);
}

void StandardErrorLog::Divert(EventLog* events) {
  diverted_ = true;
  events_ = events;
  for (const std::string& line : held_) RecordEvent(events_, line);
  held_.clear();
}

void StandardErrorLog::WriteHeld() {
  for (const std::string& line : held_) WriteNote(line);
  held_.clear();
}

bool StandardErrorIsOneOf(std::initializer_list<int> descriptors) {
  struct stat errors {};
  if (fstat(STDERR_FILENO, &errors) != 0) return false;
  for (const int descriptor : descriptors) {
    struct stat other {};
    if (descriptor >= 0 && fstat(descriptor, &other) == 0 && other.st_dev == errors.st_dev &&
        other.st_ino == errors.st_ino) {
      return true;
    }
  }
  return false;
}

}  // namespace zelphoria
