#pragma once
// The programs this build makes for the machine it targets (the door, the
// caller relay) and how a test starts them. A cross build's tests run under
// an emulator and no kernel handler can be counted on to run the target's
// programs, so those start through the emulator too; the programs of the
// machine that runs the tests (sh, tmux, strace, telnetd) start directly.

#include <filesystem>
#include <string>
#include <vector>

namespace zelphoria::testing {

// The emulator's words, none when the tests run where they were built for.
std::vector<std::string> Emulator();

bool UnderEmulator();

// The words that start the target's program at `path`.
std::vector<std::string> TargetProgram(const std::string& path);

// The words that start the built door; its arguments follow them.
std::vector<std::string> DoorCommand();

// `words` as one command for a POSIX shell, each word quoted.
std::string ShellCommand(const std::vector<std::string>& words);

// A directory that holds a `zelphoria` starting the built door, for a
// PATH: the build's own, or under an emulator one with a script of that name.
std::filesystem::path DoorDirectory();

// The system calls, as strace names them, that the target's C library makes
// on this machine for a rename() and for a stat() of a name: rename and
// newfstatat natively, renameat from an arm64 door under qemu, statx from
// an armhf one.
constexpr const char* renameCalls = "rename,renameat,renameat2";
constexpr const char* statCalls = "newfstatat,stat,statx";

// Whether a line of strace's output is one of `calls`.
bool TracedCallIsOneOf(const std::string& line, const std::string& calls);

// strace's words that make `action` (such as "signal=SIGKILL") happen at
// each of the door's renames.
std::vector<std::string> AtEachRename(const std::string& action);

// A script at `path` that starts the target's `program` with the arguments
// it is given.
void PlaceStarter(const std::filesystem::path& path, const std::filesystem::path& program);

// Puts into `directory` a `zelphoria` of its own that starts the door: a
// copy of the built door, and under an emulator that copy beside a script
// of that name that starts it.
void PlaceDoorIn(const std::filesystem::path& directory);

// A door that every user may start, wherever the build is (a checkout
// under a private directory, say): placed in `directory`, which is made
// open to all. The words that start it.
std::vector<std::string> DoorAnyoneMayRun(const std::filesystem::path& directory);

}  // namespace zelphoria::testing
