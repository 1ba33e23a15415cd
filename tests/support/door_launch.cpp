#include "door_launch.h"

namespace zelphoria::testing {

std::vector<std::string> DoorEnvironment(const std::vector<std::string>& extra, bool traced) {
  std::vector<std::string> variables;
  std::string sanitizerOptions = "ASAN_OPTIONS=";
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string variable = *entry;
    if (variable.rfind("ZELPHORIA_", 0) == 0 || variable.rfind("COLORTERM=", 0) == 0) continue;
    const std::string name = variable.substr(0, variable.find('=') + 1);
    if (std::any_of(extra.begin(), extra.end(),
                    [&name](const std::string& set) { return set.rfind(name, 0) == 0; })) {
      continue;
    }
    if (traced && variable.rfind(sanitizerOptions, 0) == 0) {
      sanitizerOptions = variable.size() > sanitizerOptions.size() ? variable + ":" : variable;
      continue;
    }
    variables.push_back(variable);
  }
  if (traced) variables.push_back(sanitizerOptions + "detect_leaks=0");
  variables.insert(variables.end(), extra.begin(), extra.end());
  return variables;
}

pid_t LaunchDoor(DoorLaunch launch) {
  std::vector<char*> argv;
  for (std::string& word : launch.command) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : launch.environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setsid();
  const int terminal = open(launch.terminal.c_str(), O_RDWR);
  if (terminal < 0 || chdir(launch.directory.c_str()) != 0) _exit(127);
  dup2(terminal, 0);
  dup2(terminal, 1);
  dup2(launch.errorOutput >= 0 ? launch.errorOutput : terminal, 2);
  if (terminal > 2) close(terminal);
  if (launch.inChild) launch.inChild();
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

}  // namespace zelphoria::testing
