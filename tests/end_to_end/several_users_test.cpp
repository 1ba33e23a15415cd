// Nodes that run as different users of one group, set up with the README's
// recipe as a sysop pastes it (as root, so without sudo): each user's door
// then writes the shared files and the shared log.

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door_launch.h"
#include "drop_files.h"
#include "readme_recipes.h"
#include "target_programs.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

constexpr gid_t group = 65534;

// The README's paths and group put where this test keeps them.
std::string OnThisMachine(const std::string& text, const std::filesystem::path& root) {
  return Placed(text, {{"sudo ", ""},
                       {"/bbs/", root.string() + "/"},
                       {"chgrp bbs", "chgrp " + std::to_string(group)},
                       {"-g bbs", "-g " + std::to_string(group)}});
}

// Runs `command` through sh as the user `uid` of the group, with the umask
// most users have, and `doors` first on PATH.
void RunAsUser(uid_t uid, const std::string& command, const std::filesystem::path& directory,
               const std::filesystem::path& doors) {
  std::vector<std::string> environment =
      DoorEnvironment({"PATH=" + doors.string() + ":/usr/bin:/bin"});
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    ::umask(022);
    if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(uid) != 0 ||
        ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::execle("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr), envp.data());
    ::_exit(127);
  }
  if (child > 0) ::waitpid(child, nullptr, 0);
}

TEST(SeveralUsersOfOneGroup, EachUsersDoorWritesTheLogTheRecipeMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users";
  TempDir root;
  ::chmod(root.path().c_str(), 0755);
  // The users run a copy of the door that they may reach, wherever the
  // build is (a checkout under a private directory, say).
  const std::filesystem::path doors = root.path() / "bin";
  std::filesystem::create_directory(doors);
  PlaceDoorIn(doors);
  const std::string recipe = OnThisMachine(
      ReadmeBlockAfter("**Nodes that run as different users of one group.**"), root.path());
  RunAsUser(0, recipe, root.path(), doors);
  ASSERT_TRUE(std::filesystem::exists(root.path() / "zelphoria" / "zelpa.dat")) << recipe;
  root.Write("DORINFO1.DEF", DropFile("COM0"));
  ::chmod((root.path() / "DORINFO1.DEF").c_str(), 0644);

  // The README's log option for every node's door, a door of each user
  // quitting at once (or ending as its input does); neither may warn that
  // it cannot write the log.
  const std::string log = OnThisMachine("--log /bbs/zelphoria/zelphoria.log", root.path());
  ASSERT_NE(Readme().find("--log /bbs/zelphoria/zelphoria.log"), std::string::npos);
  for (const uid_t user : {65534u, 65533u}) {
    const std::string errors = "errors." + std::to_string(user);
    RunAsUser(user,
              "printf q | zelphoria --stdio " + log + " " +
                  (root.path() / "DORINFO1.DEF").string() + " >/dev/null 2>" + errors,
              root.path() / "zelphoria", doors);
    EXPECT_EQ(ReadWholeFile(root.path() / "zelphoria" / errors), "") << "user " << user;
  }

  const std::string written = ReadWholeFile(root.path() / "zelphoria" / "zelphoria.log");
  std::size_t ends = 0;
  for (std::size_t at = written.find("end of run"); at != std::string::npos;
       at = written.find("end of run", at + 1)) {
    ++ends;
  }
  EXPECT_EQ(ends, 2u) << written;
  struct stat status {};
  ASSERT_EQ(::stat((root.path() / "zelphoria" / "zelphoria.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0664u);
  EXPECT_EQ(status.st_gid, group);
}

}  // namespace
}  // namespace zelphoria::testing
