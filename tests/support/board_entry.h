#pragma once
// The door's board entries as a sysop takes them from the built door
// (zelphoria --board NAME): each way's command, its settings-file lines,
// its script and its configuration entry, found by the way's title.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zelphoria::testing {

// What the built door prints for --board `board` --dir `directory`.
std::string BuiltDoorsBoardEntry(const std::string& board, const std::filesystem::path& directory);

struct PrintedWay {
  bool found = false;
  std::string command;
  std::vector<std::string> settingsLines;  // for the settings file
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
