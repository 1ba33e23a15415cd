/*
 * Checks how NodeDirectory finds, reads, replaces and backs up files that are asked for in lower
 * case but may be stored in another case. The tests set up and inspect the directory through
 * TempDir, apart from the class under test. A backup has to come before the write, because the
 * write replaces the bytes it is meant to keep. A directory that cannot be listed, or a backup of
 * a missing file, gives a DoorError.
 */
#include "data/node_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door_error.h"
#include "temp_dir.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

TEST(FindFile, ExactNameWinsElseTheFirstInByteOrder) {
  struct Case {
    std::vector<std::string> present;
    std::optional<std::string> found;
  };
  // Upper case sorts before lower case in bytes, so "ZELPA.DAT" beats "Zelpa.dat" at the second
  // letter. The exact name wins although it sorts last, and longer or shorter names never match.
  const std::vector<Case> cases = {
      {{}, std::nullopt},
      {{"other.dat"}, std::nullopt},
      {{"ZELPA.DAT"}, "ZELPA.DAT"},
      {{"Zelpa.dat", "ZELPA.DAT"}, "ZELPA.DAT"},
      {{"Zelpa.dat", "ZELPA.DAT", "zelpa.dat"}, "zelpa.dat"},
      {{"zelpa.dat.bad", "zelpa.da"}, std::nullopt},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.present) dir.Write(name, name);
    EXPECT_EQ(NodeDirectory(dir.path()).FindFile("zelpa.dat"), c.found)
        << c.present.size() << " names";
  }
}

TEST(ReadFile, GivesEveryByteUntranslated) {
  TempDir dir;
  // The explicit length of 10 keeps the zero byte and what follows it; without it the string would
  // stop there.
  const std::string bytes("a\r\n\n\r\x1a\0\xff\xc4z", 10);
  dir.Write("ZELPC.DAT", bytes);
  EXPECT_EQ(NodeDirectory(dir.path()).ReadFile("zelpc.dat"), bytes);
  // A missing file gives nullopt, which callers can tell apart from an empty file.
  EXPECT_EQ(NodeDirectory(dir.path()).ReadFile("zelpa.dat"), std::nullopt);
}

TEST(WriteFile, CreatesTheLowerCaseNameOrReplacesUnderTheExistingOne) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  files.WriteFile("zelpa.dat", "new");
  dir.Write("Zelpc.Dat", "old");
  ::chmod((dir.path() / "Zelpc.Dat").c_str(), 0600);
  files.WriteFile("zelpc.dat", "replaced");
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Zelpc.Dat", "zelpa.dat"}));
  EXPECT_EQ(dir.Read("zelpa.dat"), "new");
  EXPECT_EQ(dir.Read("Zelpc.Dat"), "replaced");
  struct stat status {};
  ASSERT_EQ(::stat((dir.path() / "Zelpc.Dat").c_str(), &status), 0);
  // The mask drops the file type bits. The mode set before the write must hold for the replacement
  // too.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(WriteFile, ReplacedFileStaysReadableByTheDoor) {
  TempDir dir;
  dir.Write("zelplng.dat", "unreadable");
  ::chmod((dir.path() / "zelplng.dat").c_str(), 0);
  NodeDirectory(dir.path()).WriteFile("zelplng.dat", "defaults");
  struct stat status {};
  ASSERT_EQ(::stat((dir.path() / "zelplng.dat").c_str(), &status), 0);
  // Carrying over the old mode of 0 would leave the new file unreadable, so the owner's read and
  // write bits must be there.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(KeepBackup, TakesTheFirstFreeNameAndKeepsTheOriginalBytes) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  dir.Write("ZELPA.DAT", "first");
  dir.Write("ZELPA.DAT.bad", "an older backup");
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), "ZELPA.DAT.bad2");
  // KeepBackup leaves the original in place, so this write still finds the upper-case name and
  // replaces that file instead of creating a lower-case one.
  files.WriteFile("zelpa.dat", "second");
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), "ZELPA.DAT.bad3");
  files.WriteFile("zelpa.dat", "third");
  EXPECT_EQ(dir.Read("ZELPA.DAT.bad"), "an older backup");
  EXPECT_EQ(dir.Read("ZELPA.DAT.bad2"), "first");
  EXPECT_EQ(dir.Read("ZELPA.DAT.bad3"), "second");
  EXPECT_EQ(dir.Read("ZELPA.DAT"), "third");
}

// A store shared by several nodes through a symbolic link stays shared:
// saves replace the file the link points to, and a backup keeps that
// file's bytes, not the link.
TEST(WriteFile, ThroughASymbolicLinkReplacesTheFileAndKeepsTheLink) {
  TempDir shared;
  TempDir node;
  shared.Write("zelpa.dat", "old");
  const auto link = node.path() / "zelpa.dat";
  std::filesystem::create_symlink(shared.path() / "zelpa.dat", link);
  const NodeDirectory files(node.path());
  // Taken while the target still holds "old"; the backup lands in the node's own directory, not in
  // the shared one.
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), "zelpa.dat.bad");
  files.WriteFile("zelpa.dat", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(shared.Read("zelpa.dat"), "new");
  EXPECT_EQ(shared.Names(), std::vector<std::string>{"zelpa.dat"});  // no temporary file left
  EXPECT_FALSE(std::filesystem::is_symlink(node.path() / "zelpa.dat.bad"));
  EXPECT_EQ(node.Read("zelpa.dat.bad"), "old");
}

// Returns a bool so that two checks can be joined into the one condition HoldsWithoutRoot takes.
// Exceptions of other types pass through.
bool Throws(const std::function<void()>& action) {
  try {
    action();
  } catch (const DoorError&) {
    return true;
  }
  return false;
}

// Writable but not readable: every name would look free, and a write
// would replace the operator's file without a look at it.
TEST(FindFile, DirectoryThatCannotBeListedStopsTheDoor) {
  TempDir dir;
  dir.Write("zelplng.dat", "the operator's texts");
  ::chmod(dir.path().c_str(), 0333);
  const NodeDirectory files(dir.path());
  // Root ignores permission bits, so as root the listing would succeed and nothing would be
  // thrown.
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    return Throws([&] { files.FindFile("zelplng.dat"); }) &&
           Throws([&] { files.WriteFile("zelplng.dat", "defaults"); });
  }));
  ::chmod(dir.path().c_str(), 0700);
  // Reading is possible again once the mode is back to 0700; the refused write must have left the
  // texts unchanged.
  EXPECT_EQ(dir.Read("zelplng.dat"), "the operator's texts");
}

TEST(KeepBackup, MissingFileStopsTheDoor) {
  TempDir dir;
  // With nothing to copy, a returned name would promise a backup that does not exist.
  EXPECT_THROW(NodeDirectory(dir.path()).KeepBackup("zelpa.dat"), DoorError);
}

}  // namespace
}  // namespace zelphoria::testing
