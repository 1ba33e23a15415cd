#pragma once
// The door's board entries as a sysop takes them from the built door
// (zelphoria --board NAME): each way's command, its settings-file lines,
// its script and its configuration entry, found by the way's title.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zelphoria::testing {

// The built door and its data directory at short paths, as a sysop gives
// them to a board whose editor takes few characters: the program (a hard
// link, else a copy) and a symbolic link to the data directory, in a
// directory of their own under /tmp, removed with them. The program's name
// there may be a longer path under that directory, for a command that
// only just fits.
class ShortDoorPlace {
 public:
  explicit ShortDoorPlace(const std::filesystem::path& dataDirectory,
                          const std::filesystem::path& programName = "z");
  ~ShortDoorPlace();
  ShortDoorPlace(const ShortDoorPlace&) = delete;
  ShortDoorPlace& operator=(const ShortDoorPlace&) = delete;

  // What the door there prints for --board `board`, its data directory the
  // link.
  std::string BoardEntry(const std::string& board) const;
  std::filesystem::path program() const { return place_ / programName_; }
  std::filesystem::path directory() const { return place_ / "d"; }

 private:
  std::filesystem::path EmulatedDoor() const;

  std::filesystem::path place_;
  std::filesystem::path programName_;
};

struct PrintedWay {
  bool found = false;
  std::string settings;  // what to choose in the board's editor
  std::string command;
  // The settings file's path and lines, and the shell's lines that add
  // them to it, as the sysop pastes them.
  std::filesystem::path settingsFile;
  std::vector<std::string> settingsLines;
  std::string settingsPaste;
  std::string scriptPath;
  std::string script;         // the script's text, #!/bin/sh first
  std::string configuration;  // an entry for the board's files
  bool tooLong = false;       // the entry says the command does not fit
};

// The way of `entry` whose title line is `title`.
PrintedWay WayOf(const std::string& entry, const std::string& title);

// `text` parsed as hjson by the npm package hjson under node, as JSON
// (JSON.stringify); the failure says why when node or the package is
// missing, or the text is no hjson.
::testing::AssertionResult ParsedHjson(const std::string& text, std::string& json);

}  // namespace zelphoria::testing
