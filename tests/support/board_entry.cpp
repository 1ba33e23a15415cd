#include "board_entry.h"

#include <stdlib.h>

#include <sstream>

#include "readme_recipes.h"
#include "target_programs.h"
#include "temp_dir.h"
#include "tmux_terminals.h"

namespace zelphoria::testing {

ShortDoorPlace::ShortDoorPlace(const std::filesystem::path& dataDirectory,
                               const std::filesystem::path& programName)
    : programName_(programName) {
  std::string name = "/tmp/zpXXXXXX";
  if (mkdtemp(name.data()) == nullptr) ADD_FAILURE() << "no directory for the door's links";
  place_ = name;
  std::filesystem::create_directories(program().parent_path());
  const std::filesystem::path door = UnderEmulator() ? EmulatedDoor() : program();
  std::error_code linked;
  std::filesystem::create_hard_link(ZELPHORIA_BINARY, door, linked);
  if (linked) std::filesystem::copy_file(ZELPHORIA_BINARY, door);
  if (UnderEmulator()) PlaceStarter(program(), door);
  std::filesystem::create_directory_symlink(dataDirectory, directory());
}

// Under an emulator a board starts the door by its path through a script
// there, and the door lies beside it under a name of the same length, so
// that the commands it prints for its own path are as long as natively.
std::filesystem::path ShortDoorPlace::EmulatedDoor() const {
  std::string name = programName_.filename().string();
  name.front() = name.front() == '_' ? '-' : '_';
  return program().parent_path() / name;
}

ShortDoorPlace::~ShortDoorPlace() {
  std::error_code ignored;
  std::filesystem::remove_all(place_, ignored);
}

std::string ShortDoorPlace::BoardEntry(const std::string& board) const {
  if (!UnderEmulator()) {
    return RunCommand({program().string(), "--board", board, "--dir", directory().string()}).output;
  }
  std::vector<std::string> command = TargetProgram(EmulatedDoor().string());
  command.insert(command.end(), {"--board", board, "--dir", directory().string()});
  return Placed(RunCommand(command).output, {{EmulatedDoor().string(), program().string()}});
}

namespace {

bool StartsWith(const std::string& line, const std::string& start) {
  return line.compare(0, start.size(), start) == 0;
}

}  // namespace

PrintedWay WayOf(const std::string& entry, const std::string& title) {
  PrintedWay way;
  std::istringstream lines(entry);
  std::string line;
  while (std::getline(lines, line) && line != title) {
  }
  way.found = line == title;
  enum class Part { none, settingsFile, settingsMode, script, configuration } part = Part::none;
  while (way.found && std::getline(lines, line) && !line.empty()) {
    if (part == Part::script) {
      if (line == "END") {
        part = Part::none;
      } else {
        way.script += line + "\n";
      }
    } else if (part == Part::settingsFile) {
      way.settingsPaste += line + "\n";
      if (line == "END") {
        part = Part::settingsMode;
      } else {
        way.settingsLines.push_back(line);
      }
    } else if (part == Part::settingsMode && StartsWith(line, "chmod ")) {
      way.settingsPaste += line + "\n";
      part = Part::none;
    } else if (part == Part::configuration) {
      way.configuration += line + "\n";
      if (line == "}") part = Part::none;
    } else if (StartsWith(line, "  Settings: ")) {
      way.settings = line.substr(12);
    } else if (StartsWith(line, "  Command: ")) {
      way.command = line.substr(11);
    } else if (StartsWith(line, "cat >> ")) {
      way.settingsFile = line.substr(7, line.find(" <<") - 7);
      way.settingsPaste = line + "\n";
      part = Part::settingsFile;
    } else if (StartsWith(line, "cat > ")) {
      way.scriptPath = line.substr(6, line.find(" <<") - 6);
      part = Part::script;
    } else if (line == "zelphoria: {") {
      way.configuration = line + "\n";
      part = Part::configuration;
    } else {
      part = Part::none;
      if (StartsWith(line, "  That is ")) way.tooLong = true;
    }
  }
  return way;
}

::testing::AssertionResult ParsedHjson(const std::string& text, std::string& json) {
  const std::filesystem::path module =
      std::filesystem::path(ZELPHORIA_SOURCE_DIR) / ".deps/hjson/node_modules/hjson";
  if (RunCommand({"node", "--version"}).status != 0) {
    return ::testing::AssertionFailure() << "no node to run hjson with: run scripts/install-deps";
  }
  if (!std::filesystem::exists(module / "package.json")) {
    return ::testing::AssertionFailure()
           << "no hjson package in " << module << ": run scripts/install-deps";
  }
  TempDir scratch;
  scratch.Write("entry.hjson", text);
  const CommandResult parsed = RunCommand(
      {"node", "-e",
       "const fs = require('fs');"
       "try {"
       "  const parsed = require(process.argv[1]).parse(fs.readFileSync(process.argv[2], 'utf8'));"
       "  process.stdout.write(JSON.stringify(parsed));"
       "} catch (error) { process.stdout.write(String(error)); process.exit(1); }",
       module.string(), (scratch.path() / "entry.hjson").string()});
  if (parsed.status != 0) {
    return ::testing::AssertionFailure() << "not hjson: " << parsed.output << "\n" << text;
  }
  json = parsed.output;
  return ::testing::AssertionSuccess();
}

}  // namespace zelphoria::testing
