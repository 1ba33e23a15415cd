// The settings file with the built door: a door run and a sysop's command
// go by it, and one with a fault stops the door before it touches a file.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <utility>
#include <vector>

#include "ad_store_fixture.h"
#include "default_file_bytes.h"
#include "door_process.h"
#include "drop_files.h"
#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

std::string SettingsPath(const TempDir& node) { return (node.path() / "zelphoria.conf").string(); }

DoorOptions WithArguments(std::vector<std::string> arguments) {
  DoorOptions options;
  options.arguments = std::move(arguments);
  return options;
}

// Over the environment's terminal: the caller gets plain text, and the log
// the file names, in the data directory, gets the run.
TEST(DoorWithSettingsFile, GoesByIt) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write("zelphoria.conf", "# plain text\r\ncaller-terminal = ascii\r\nlog = door.log\r\n");
  DoorOptions options;
  options.environment = {"ZELPHORIA_CALLER_TERMINAL=utf8"};
  DoorProcess door(node.path(), options);
  ASSERT_TRUE(door.AwaitCaller("Q) Quit")) << door.callerSaw() << door.errorOutput();
  door.Send("q");
  EXPECT_EQ(door.AwaitExit(), 0) << door.errorOutput();
  EXPECT_EQ(door.callerSaw().find('\x1b'), std::string::npos) << "not plain text";
  const std::string log = node.Read("door.log");
  EXPECT_NE(log.find("caller's terminal: ascii"), std::string::npos) << log;
  EXPECT_NE(log.find("end of run, status 0"), std::string::npos) << log;
}

struct FaultCase {
  const char* name;
  std::string settings;
  std::string said;  // on standard error, after "zelphoria: " and the file's path
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

class SettingsFileFault : public ::testing::TestWithParam<FaultCase> {};

// Nothing opened, nothing written: the board's log and the sysop's say
// which line is wrong, and the board gets a failed start's status.
TEST_P(SettingsFileFault, StopsTheDoorBeforeItWritesAFile) {
  TempDir node;
  TempDir logs;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write("zelphoria.conf", GetParam().settings);
  const std::string log = (logs.path() / "zelphoria.log").string();
  DoorProcess door(node.path(), WithArguments({"--log", log}));
  EXPECT_EQ(door.AwaitExit(), 66);
  const std::string report = SettingsPath(node) + GetParam().said;
  EXPECT_EQ(door.errorOutput(), "zelphoria: " + report + "\n");
  EXPECT_EQ(door.callerSaw(), "");
  EXPECT_EQ(node.Names(), (std::vector<std::string>{"DORINFO1.DEF", "zelphoria.conf"}));
  const std::string logged = ReadWholeFile(log);
  EXPECT_NE(logged.find(" error report: " + report + "\n"), std::string::npos) << logged;
  EXPECT_NE(logged.find(" end of run, status 66\n"), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SettingsFileFault,
    ::testing::Values(
        FaultCase{"UnknownName", "sysop-level = 255\r\ncolour = red\r\n",
                  ", line 2: no setting \"colour\" (caller-terminal, caller-keys, sysop-level, "
                  "log, telnet, com1, com2)"},
        FaultCase{"BadValue", "\n\ncaller-terminal = vt52\n",
                  ", line 3: caller-terminal: \"vt52\" is not known (auto, cp437, utf8 or ascii)"},
        FaultCase{"RepeatedName", "telnet = no\ntelnet = yes\n",
                  ", line 2: telnet is given twice (first at line 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// The console's terminal is never taken: the board's operator reads the
// report on it, in the modes the board left.
TEST(DoorWithSettingsFile, AFaultLeavesTheOperatorsTerminalAsItWas) {
  TempDir node;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write("zelphoria.conf", "telnet = maybe\n");
  PseudoTerminal operatorTerminal;
  termios before{};
  ASSERT_EQ(tcgetattr(operatorTerminal.master(), &before), 0);
  DoorOptions options;
  options.operatorTerminal = &operatorTerminal;
  options.errorsOnOperatorTerminal = true;
  DoorProcess door(node.path(), options);
  EXPECT_EQ(door.AwaitExit(), 66);
  termios after{};
  ASSERT_EQ(tcgetattr(operatorTerminal.master(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(door.operatorSaw(), "zelphoria: " + SettingsPath(node) +
                                    ", line 1: telnet takes yes or no, not \"maybe\"\r\n");
  EXPECT_EQ(door.callerSaw(), "");
}

// Standard error is the caller's line too (--stdio on one terminal): the
// report goes to the log alone, never onto the caller's screen.
TEST(DoorWithSettingsFile, AFaultStaysOffTheCallersScreen) {
  TempDir node;
  TempDir logs;
  node.Write("DORINFO1.DEF", DropFile("COM1"));
  node.Write("zelphoria.conf", "telnet = maybe\n");
  const std::string log = (logs.path() / "zelphoria.log").string();
  PseudoTerminal callersTerminal;
  DoorOptions options = WithArguments({"--stdio", "--log", log});
  options.operatorTerminal = &callersTerminal;
  options.errorsOnOperatorTerminal = true;
  DoorProcess door(node.path(), options);
  EXPECT_EQ(door.AwaitExit(), 66);
  EXPECT_EQ(door.operatorSaw(), "");
  const std::string logged = ReadWholeFile(log);
  EXPECT_NE(logged.find(" error report: " + SettingsPath(node) +
                        ", line 1: telnet takes yes or no, not \"maybe\"\n"),
            std::string::npos)
      << logged;
}

// A sysop's command reads the file of its data directory: the log it names
// there, taken from there; a fault stops the commands that would log.
TEST(DoorWithSettingsFile, SysopsCommandsGoByTheDataDirectorysFile) {
  TempDir shell;
  TempDir data;
  data.Write("zelpc.dat", defaultCategoryBytes);
  data.Write("zelpa.dat", AdStoreFile({{}, {}, {}, {}}));
  data.Write("zelphoria.conf", "log = shell.log\n");
  DoorProcess list(shell.path(), WithArguments({"--dir", data.path().string(), "--list"}));
  EXPECT_EQ(list.AwaitExit(), 0) << list.errorOutput();
  EXPECT_TRUE(data.Exists("shell.log"));
  EXPECT_FALSE(shell.Exists("shell.log"));

  data.Write("zelphoria.conf", "log = shell.log\nsocket = 3\n");
  DoorProcess refused(shell.path(), WithArguments({"--dir", data.path().string(), "--purge"}));
  EXPECT_EQ(refused.AwaitExit(), 1);
  EXPECT_EQ(refused.errorOutput(), "zelphoria: " + SettingsPath(data) +
                                       ", line 2: socket goes on the command line (--socket), "
                                       "not in the settings file; nothing was changed\n");
  // Those that log nothing go on; --check says what is wrong with it.
  DoorProcess listed(shell.path(), WithArguments({"--dir", data.path().string(), "--list"}));
  EXPECT_EQ(listed.AwaitExit(), 0) << listed.errorOutput();
  DoorProcess check(shell.path(), WithArguments({"--dir", data.path().string(), "--check"}));
  EXPECT_EQ(check.AwaitExit(), 1);
  EXPECT_EQ(check.errorOutput(), "");
}

// The board entries touch no data file: they neither open a log (the
// settings file's or the environment's) nor stop at a bad settings file.
TEST(DoorWithSettingsFile, BoardEntriesOpenNoLog) {
  TempDir data;
  data.Write("zelphoria.conf", "log = board.log\n");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--board", "list"},
        {"--board-file", "enigma"},
        {"--board", "wwiv", "--dir", data.path().string()}}) {
    DoorOptions options = WithArguments(arguments);
    options.environment = {"ZELPHORIA_LOG=" + (data.path() / "environment.log").string()};
    DoorProcess door(data.path(), options);
    EXPECT_EQ(door.AwaitExit(), 0) << arguments.front() << ": " << door.errorOutput();
    EXPECT_FALSE(data.Exists("board.log")) << arguments.front();
    EXPECT_FALSE(data.Exists("environment.log")) << arguments.front();
  }
  data.Write("zelphoria.conf", "colour = blue\n");
  DoorProcess door(data.path(), WithArguments({"--board", "wwiv"}));
  EXPECT_EQ(door.AwaitExit(), 0) << door.errorOutput();
}

}  // namespace
}  // namespace zelphoria::testing
