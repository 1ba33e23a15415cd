#include "door_terminals.h"

#include "target_programs.h"

namespace zelphoria::testing {

void DoorOnTerminals::ConnectCaller(bool utf8Caller) {
  utf8Caller_ = utf8Caller;
  const auto pathFile = work_.path() / "line";
  WriteScript("caller.sh",
              "exec timeout 900 " + ShellCommand(TargetProgram(ZELPHORIA_CALLER_RELAY)) +
                  (utf8Caller ? " --utf8 " : " ") + ShellQuote(pathFile.string()) + "\n");
  tmux_.Open(caller, work_.path() / "caller.sh");
  ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(pathFile); }, screenSeconds))
      << "the caller relay never opened its line";
  line_ = ReadWholeFile(pathFile);
}

void DoorOnTerminals::StartDoor(std::string_view prompt) {
  std::string script = "cd " + ShellQuote(node.path().string()) + " || exit 1\n";
  script += "env -u COLORTERM -u TMUX -u ZELPHORIA_COM2 -u ZELPHORIA_CALLER_TERMINAL";
  script += line_.empty() ? " -u ZELPHORIA_COM1" : " ZELPHORIA_COM1=" + ShellQuote(line_);
  if (utf8Caller_) script += " ZELPHORIA_CALLER_TERMINAL=utf8";
  script.append(" ").append(ShellCommand(DoorCommand()));
  for (const std::string& argument : doorArguments) script.append(" ").append(ShellQuote(argument));
  script += "\n";
  script += "echo $? > " + ShellQuote((work_.path() / "status.part").string()) + "\n";
  if (!prompt.empty()) script += "printf '%s' " + ShellQuote(prompt) + "\n";
  script += "mv " + ShellQuote((work_.path() / "status.part").string()) + " " +
            ShellQuote(StatusFile().string()) + "\n";
  script += "exec sleep 900\n";
  WriteScript("door.sh", script);
  tmux_.Open(console, work_.path() / "door.sh");
}

void DoorOnTerminals::AwaitBoth(std::string_view text) {
  const bool shown = PollUntil(
      [&] { return Console().Contains(text) && (line_.empty() || Caller().Contains(text)); },
      screenSeconds);
  ASSERT_TRUE(shown) << "never shown: " << text << "\nconsole:\n"
                     << Console().Text() << "caller:\n"
                     << (line_.empty() ? std::string() : Caller().Text());
}

void DoorOnTerminals::AwaitConsole(std::string_view text) {
  ASSERT_TRUE(PollUntil([&] { return Console().Contains(text); }, screenSeconds))
      << "never shown on the console: " << text << "\n"
      << Console().Text();
}

void DoorOnTerminals::CallerTypesAfter(std::string_view after, std::string_view keys) {
  AwaitBoth(after);
  CallerTypes(keys);
}

void DoorOnTerminals::ExpectScreensAgree(const RowPairing& pairing) {
  std::vector<std::string> differences;
  CapturedScreen consoleScreen;
  CapturedScreen callerScreen;
  const bool agree = PollUntil(
      [&] {
        consoleScreen = Console();
        callerScreen = Caller();
        differences = ScreenDifferences(consoleScreen, callerScreen, pairing);
        return differences.empty();
      },
      5.0);
  if (agree) return;
  std::string listed;
  for (std::size_t i = 0; i < differences.size() && i < 12; ++i) listed += differences[i] + "\n";
  ADD_FAILURE() << differences.size() << " cells differ:\n"
                << listed << "console:\n"
                << consoleScreen.Text() << "caller:\n"
                << callerScreen.Text();
}

int DoorOnTerminals::AwaitExit(double seconds) {
  if (!PollUntil([&] { return std::filesystem::exists(StatusFile()); }, seconds)) return -1;
  return std::atoi(ReadWholeFile(StatusFile()).c_str());
}

void DoorOnTerminals::WriteScript(const std::string& name, const std::string& text) {
  std::ofstream(work_.path() / name, std::ios::binary) << text;
}

}  // namespace zelphoria::testing
