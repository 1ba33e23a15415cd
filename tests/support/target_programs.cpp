#include "target_programs.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tmux_terminals.h"

namespace zelphoria::testing {
namespace {

// Where the PATH finds `program`; the name itself when it finds none.
std::string FoundOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return program;
}

}  // namespace

std::vector<std::string> Emulator() {
  std::istringstream words(ZELPHORIA_EMULATOR);
  std::vector<std::string> emulator;
  for (std::string word; words >> word;) emulator.push_back(word);
  // The harness starts programs with execve(), which searches no PATH.
  if (!emulator.empty() && emulator.front().find('/') == std::string::npos) {
    emulator.front() = FoundOnPath(emulator.front());
  }
  return emulator;
}

bool UnderEmulator() { return !Emulator().empty(); }

std::vector<std::string> TargetProgram(const std::string& path) {
  std::vector<std::string> command = Emulator();
  command.push_back(path);
  return command;
}

std::vector<std::string> DoorCommand() { return TargetProgram(ZELPHORIA_BINARY); }

std::string ShellCommand(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& word : words) {
    if (!command.empty()) command.push_back(' ');
    command.append(ShellQuote(word));
  }
  return command;
}

bool TracedCallIsOneOf(const std::string& line, const std::string& calls) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos) return false;
  std::string call = ",";
  call.append(line, 0, open).append(",");
  std::string listed = ",";
  return listed.append(calls).append(",").find(call) != std::string::npos;
}

std::vector<std::string> AtEachRename(const std::string& action) {
  const std::string calls = renameCalls;
  return {"-e", "trace=" + calls, "-e", "inject=" + calls + ":" + action};
}

std::filesystem::path DoorDirectory() {
  const std::filesystem::path door = ZELPHORIA_BINARY;
  if (!UnderEmulator()) return door.parent_path();
  const std::filesystem::path directory = door.parent_path() / "emulated-door";
  std::filesystem::create_directories(directory);
  PlaceStarter(directory / "zelphoria", door);
  return directory;
}

// Written beside and renamed into place, so tests running at once never
// see half of one.
void PlaceStarter(const std::filesystem::path& path, const std::filesystem::path& program) {
  const std::filesystem::path part = path.string() + "." + std::to_string(getpid());
  std::ofstream(part, std::ios::binary)
      << "#!/bin/sh\nexec " << ShellCommand(TargetProgram(program.string())) << " \"$@\"\n";
  std::filesystem::permissions(part, std::filesystem::perms(0755));
  std::filesystem::rename(part, path);
}

void PlaceDoorIn(const std::filesystem::path& directory) {
  const std::filesystem::path copy =
      directory / (UnderEmulator() ? "zelphoria.target" : "zelphoria");
  std::filesystem::copy_file(ZELPHORIA_BINARY, copy);
  std::filesystem::permissions(copy, std::filesystem::perms(0755));
  if (UnderEmulator()) PlaceStarter(directory / "zelphoria", copy);
}

std::vector<std::string> DoorAnyoneMayRun(const std::filesystem::path& directory) {
  std::filesystem::permissions(directory, std::filesystem::perms(0755));
  PlaceDoorIn(directory);
  return {(directory / "zelphoria").string()};
}

}  // namespace zelphoria::testing
