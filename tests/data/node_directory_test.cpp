#include "data/node_directory.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/door_error.h"
#include "memory_store_files.h"
#include "temp_dir.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

TEST(FindFile, ExactNameWinsElseTheFirstInByteOrder) {
  struct Case {
    std::vector<std::string> present;
    std::optional<std::string> found;
  };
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
  const std::string bytes("a\r\n\n\r\x1a\0\xff\xc4z", 10);
  dir.Write("ZELPC.DAT", bytes);
  EXPECT_EQ(NodeDirectory(dir.path()).ReadFile("zelpc.dat"), bytes);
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
  // Its own for the owner and the others, the store's (0644) for the group.
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

TEST(WriteFile, ReplacedFileStaysReadableByTheDoor) {
  TempDir dir;
  dir.Write("zelplng.dat", "unreadable");
  ::chmod((dir.path() / "zelplng.dat").c_str(), 0);
  NodeDirectory(dir.path()).WriteFile("zelplng.dat", "defaults");
  struct stat status {};
  ASSERT_EQ(::stat((dir.path() / "zelplng.dat").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(KeepBackup, TakesTheFirstFreeNameAndKeepsTheOriginalBytes) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  dir.Write("ZELPA.DAT", "first");
  dir.Write("ZELPA.DAT.bad", "an older backup");
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), dir.path() / "ZELPA.DAT.bad2");
  files.WriteFile("zelpa.dat", "second");
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), dir.path() / "ZELPA.DAT.bad3");
  files.WriteFile("zelpa.dat", "third");
  EXPECT_EQ(dir.Read("ZELPA.DAT.bad"), "an older backup");
  EXPECT_EQ(dir.Read("ZELPA.DAT.bad2"), "first");
  EXPECT_EQ(dir.Read("ZELPA.DAT.bad3"), "second");
  EXPECT_EQ(dir.Read("ZELPA.DAT"), "third");
}

// A store shared by several nodes through a symbolic link stays shared:
// saves replace the file the link points to, and a backup keeps that
// file's bytes beside it (on its file system), not the link.
TEST(WriteFile, ThroughASymbolicLinkReplacesTheFileAndKeepsTheLink) {
  TempDir shared;
  TempDir node;
  shared.Write("zelpa.dat", "old");
  const auto link = node.path() / "zelpa.dat";
  std::filesystem::create_symlink(shared.path() / "zelpa.dat", link);
  const NodeDirectory files(node.path());
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), shared.path() / "zelpa.dat.bad");
  files.WriteFile("zelpa.dat", "new");
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(shared.Read("zelpa.dat"), "new");
  // No temporary file left.
  EXPECT_EQ(shared.Names(), (std::vector<std::string>{"zelpa.dat", "zelpa.dat.bad"}));
  EXPECT_EQ(node.Names(), std::vector<std::string>{"zelpa.dat"});
  EXPECT_EQ(shared.Read("zelpa.dat.bad"), "old");
}

bool Throws(const std::function<void()>& action) {
  try {
    action();
  } catch (const DoorError&) {
    return true;
  }
  return false;
}

// The report of a DoorError, or "" when none was thrown.
std::string Report(const std::function<void()>& action) {
  try {
    action();
  } catch (const DoorError& error) {
    return error.what();
  }
  return "";
}

// Something other than a regular file under `name`, found directly or
// through a link.
struct Impostor {
  const char* what;
  void (*make)(const std::filesystem::path& path);
  const char* kind;  // as the report names it
};

void MakeSocket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

const std::vector<Impostor> impostors = {
    {"a FIFO", [](const auto& path) { ::mkfifo(path.c_str(), 0600); }, "it is a FIFO"},
    {"a directory", [](const auto& path) { std::filesystem::create_directory(path); },
     "it is a directory"},
    {"a socket", MakeSocket, "it is a socket"},
    {"a link to /dev/null",
     [](const auto& path) { std::filesystem::create_symlink("/dev/null", path); },
     "it leads to /dev/null, a character device"},
    {"a link to /dev/zero",
     [](const auto& path) { std::filesystem::create_symlink("/dev/zero", path); },
     "it leads to /dev/zero, a character device"},
};

// Opening does not wait for a FIFO's writer, and nothing is read from a
// device: the report names the file and what it is.
TEST(ReadFile, OnlyARegularFileIsRead) {
  for (const Impostor& impostor : impostors) {
    TempDir dir;
    const auto path = dir.path() / "zelpa.dat";
    impostor.make(path);
    const std::string report = Report([&] { NodeDirectory(dir.path()).ReadFile("zelpa.dat"); });
    EXPECT_NE(report.find("read " + path.string() + ": " + impostor.kind + ", not a regular file"),
              std::string::npos)
        << impostor.what << ": " << report;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"}) << impostor.what;
  }
}

TEST(ReadFile, FileBeyondTheBoundIsRefused) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  dir.Write("dorinfo1.def", std::string(10, 'x'));
  EXPECT_EQ(files.ReadFile("dorinfo1.def", 10), std::string(10, 'x'));
  dir.Write("dorinfo1.def", std::string(11, 'x'));
  EXPECT_NE(Report([&] { files.ReadFile("dorinfo1.def", 10); }).find("more than 10 bytes"),
            std::string::npos);
  // A sparse file: its size is refused before anything is read.
  dir.Write("zelpa.dat", "");
  std::filesystem::resize_file(dir.path() / "zelpa.dat", maxDataFileBytes + 1);
  const std::string report = Report([&] { files.ReadFile("zelpa.dat"); });
  EXPECT_NE(report.find((dir.path() / "zelpa.dat").string() + ": it holds more than 64 MiB"),
            std::string::npos)
      << report;
}

// A save through a link to something that is not a regular file would
// rename a file over it (as root, over /dev/null); nothing is replaced.
TEST(WriteFile, ReplacesOnlyARegularFile) {
  for (const Impostor& impostor : impostors) {
    TempDir elsewhere;
    TempDir node;
    const auto target = elsewhere.path() / "zelpa.dat";
    impostor.make(target);
    std::filesystem::create_symlink(target, node.path() / "zelpa.dat");
    const std::string report =
        Report([&] { NodeDirectory(node.path()).WriteFile("zelpa.dat", "new"); });
    EXPECT_NE(report.find("replace " + (node.path() / "zelpa.dat").string()), std::string::npos)
        << impostor.what << ": " << report;
    EXPECT_NE(report.find("not a regular file"), std::string::npos) << impostor.what;
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"zelpa.dat"}) << impostor.what;
    EXPECT_FALSE(std::filesystem::is_regular_file(target)) << impostor.what;
  }
}

TEST(WriteFile, NeverWritesMoreThanTheDoorReadsBack) {
  TempDir dir;
  dir.Write("zelpa.dat", "old");
  const std::string tooMuch(maxDataFileBytes + 1, 'x');
  EXPECT_TRUE(Throws([&] { NodeDirectory(dir.path()).WriteFile("zelpa.dat", tooMuch); }));
  EXPECT_EQ(dir.Read("zelpa.dat"), "old");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"zelpa.dat"});
}

// A start that fails again on the same damaged bytes adds no copy of them;
// the newest backup is the one before the first free name.
TEST(KeepBackup, AddsNoCopyOfTheNewestBackup) {
  TempDir dir;
  const NodeDirectory files(dir.path());
  struct Step {
    const char* bytes;
    const char* backup;
  };
  const std::vector<Step> steps = {
      {"damaged", "zelpa.dat.bad"},
      {"damaged", "zelpa.dat.bad"},
      {"other", "zelpa.dat.bad2"},
      {"other", "zelpa.dat.bad2"},
      {"damaged", "zelpa.dat.bad3"},
      {"dAmaged", "zelpa.dat.bad4"},  // as long as the newest, other bytes
  };
  for (const Step& step : steps) {
    files.WriteFile("zelpa.dat", step.bytes);  // a new file each time, not a link to the backup
    EXPECT_EQ(files.KeepBackup("zelpa.dat"), dir.path() / step.backup) << step.bytes;
  }
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"zelpa.dat", "zelpa.dat.bad", "zelpa.dat.bad2",
                                                   "zelpa.dat.bad3", "zelpa.dat.bad4"}));
  EXPECT_EQ(dir.Read("zelpa.dat.bad"), "damaged");
  EXPECT_EQ(dir.Read("zelpa.dat.bad2"), "other");
  // Unchanged since its backup: the same file under both names.
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), dir.path() / "zelpa.dat.bad4");
}

TEST(KeepBackup, DirectoryInPlaceOfTheFileIsNamedAsOne) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "zelpc.dat");
  const std::string report = Report([&] { NodeDirectory(dir.path()).KeepBackup("zelpc.dat"); });
  EXPECT_NE(report.find("zelpc.dat: it is a directory, not a regular file"), std::string::npos)
      << report;
}

// Writable but not readable: every name would look free, and a write
// would replace the operator's file without a look at it.
TEST(FindFile, DirectoryThatCannotBeListedStopsTheDoor) {
  TempDir dir;
  dir.Write("zelplng.dat", "the operator's texts");
  ::chmod(dir.path().c_str(), 0333);
  const NodeDirectory files(dir.path());
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    return Throws([&] { files.FindFile("zelplng.dat"); }) &&
           Throws([&] { files.WriteFile("zelplng.dat", "defaults"); });
  }));
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(dir.Read("zelplng.dat"), "the operator's texts");
}

// A directory of this test's own on another file system than the node's,
// where the machine has one (/dev/shm); removed with what is in it.
class OtherFileSystemDir {
 public:
  OtherFileSystemDir() {
    std::string pattern = "/dev/shm/zelphoria-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~OtherFileSystemDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  OtherFileSystemDir(const OtherFileSystemDir&) = delete;
  OtherFileSystemDir& operator=(const OtherFileSystemDir&) = delete;
  // Empty when there is no other file system beside `of`.
  std::filesystem::path PathBeside(const std::filesystem::path& of) const {
    struct stat here {};
    struct stat there {};
    if (path_.empty() || ::stat(of.c_str(), &here) != 0 || ::stat(path_.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
      return {};
    }
    return path_;
  }

 private:
  std::filesystem::path path_;
};

// Node directories link a store on another file system: its backup is kept
// beside it there, where a hard link can be made.
TEST(KeepBackup, ThroughALinkToAnotherFileSystemIsKeptBesideTheFile) {
  TempDir node;
  const OtherFileSystemDir other;
  const std::filesystem::path shared = other.PathBeside(node.path());
  if (shared.empty()) GTEST_SKIP() << "no second file system beside " << node.path();
  std::ofstream(shared / "zelpa.dat", std::ios::binary) << "damaged";
  std::filesystem::create_symlink(shared / "zelpa.dat", node.path() / "zelpa.dat");
  const NodeDirectory files(node.path());
  EXPECT_EQ(files.KeepBackup("zelpa.dat"), shared / "zelpa.dat.bad");
  EXPECT_EQ(ReadWholeFile(shared / "zelpa.dat.bad"), "damaged");
  EXPECT_EQ(node.Names(), std::vector<std::string>{"zelpa.dat"});
}

// A file the door may read but not link (the system forbids hard links to
// another user's file that one may not write) is kept as a copy; one it may
// not even read stops the door, saying so.
TEST(KeepBackup, WhereNoLinkCanBeMadeACopyOrTheReasonItCannotBeRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0777);
  dir.Write("zelpa.dat", "another user's store");
  ::chmod((dir.path() / "zelpa.dat").c_str(), 0644);
  const NodeDirectory files(dir.path());
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    const auto backup = files.KeepBackup("zelpa.dat");
    struct stat original {};
    struct stat copy {};
    return backup == dir.path() / "zelpa.dat.bad" &&
           ::stat((dir.path() / "zelpa.dat").c_str(), &original) == 0 &&
           ::stat(backup.c_str(), &copy) == 0 && copy.st_ino != original.st_ino &&
           ReadWholeFile(backup) == "another user's store";
  }));
  std::filesystem::remove(dir.path() / "zelpa.dat.bad");
  ::chmod((dir.path() / "zelpa.dat").c_str(), 0600);
  EXPECT_TRUE(HoldsWithoutRoot([&] {
    const std::string report = Report([&] { files.KeepBackup("zelpa.dat"); });
    return report == "read " + (dir.path() / "zelpa.dat").string() + ": Permission denied";
  }));
}

// A link that leads round in a loop is an error report naming the file;
// the link stays, so the node is not cut off from the shared files unseen.
TEST(Links, ALoopIsAnErrorAndTheLinkStays) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> links;  // name, target
  };
  const std::vector<Case> cases = {
      {"to itself", {{"zelpa.dat", "zelpa.dat"}}},
      {"a chain back to itself", {{"zelpa.dat", "a"}, {"a", "b"}, {"b", "zelpa.dat"}}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& [name, target] : c.links) {
      std::filesystem::create_symlink(target, dir.path() / name);
    }
    const NodeDirectory files(dir.path());
    for (const auto& action :
         std::vector<std::function<void()>>{[&] { files.ReadStampedFile("zelpa.dat"); },
                                            [&] { files.WriteFile("zelpa.dat", "defaults"); },
                                            [&] { files.KeepBackup("zelpa.dat"); }}) {
      const std::string report = Report(action);
      EXPECT_NE(report.find((dir.path() / "zelpa.dat").string()), std::string::npos) << report;
      EXPECT_NE(report.find("loop"), std::string::npos) << c.what << ": " << report;
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "zelpa.dat")) << c.what;
  }
}

// A save that fails before its rename is reported, leaves the old file as
// it was and no temporary file beside it.
TEST(WriteFile, AFaultBeforeTheRenameLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* fault;
    void (*make)(MemoryStoreFiles& files);
    const char* report;
  };
  const std::vector<Case> cases = {
      {"a full disk", [](MemoryStoreFiles& files) { files.freeBytes = 4; },
       "write /node/zelpa.dat: No space left on device"},
      {"a failed flush", [](MemoryStoreFiles& files) { files.fileSyncError = EIO; },
       "flush /node/zelpa.dat: Input/output error"},
  };
  for (const Case& c : cases) {
    MemoryStoreFiles disk;
    disk.Write("/node/zelpa.dat", "the old store");
    c.make(disk);
    const NodeDirectory files("/node", {}, disk);
    EXPECT_EQ(Report([&] { files.WriteFile("zelpa.dat", "the new store"); }), c.report) << c.fault;
    EXPECT_EQ(disk.Read("/node/zelpa.dat"), "the old store") << c.fault;
    EXPECT_EQ(disk.Names("/node"), std::vector<std::string>{"zelpa.dat"}) << c.fault;
  }
}

// Past the rename the new file is there to stay, for all the door can
// undo; what a crash may still take is told, not confirmed as saved.
TEST(WriteFile, ADirectoryThatCannotBeFlushedAfterTheRenameIsReported) {
  MemoryStoreFiles disk;
  disk.Write("/node/zelpa.dat", "the old store");
  disk.directorySyncError = EIO;
  const NodeDirectory files("/node", {}, disk);
  EXPECT_EQ(Report([&] { files.WriteFile("zelpa.dat", "the new store"); }),
            "flush the directory /node after replacing /node/zelpa.dat: Input/output error; the "
            "new file is in place, but a crash may still undo the save");
  EXPECT_EQ(disk.Read("/node/zelpa.dat"), "the new store");
  EXPECT_EQ(disk.Names("/node"), std::vector<std::string>{"zelpa.dat"});
}

// A file system that cannot flush a directory at all has nothing a flush
// could add: every save there would otherwise end the run.
TEST(WriteFile, ADirectoryThatNoFlushCanReachIsNoFault) {
  MemoryStoreFiles disk;
  disk.Write("/node/zelpa.dat", "the old store");
  disk.directorySyncError = EINVAL;
  const NodeDirectory files("/node", {}, disk);
  EXPECT_NO_THROW(files.WriteFile("zelpa.dat", "the new store"));
  EXPECT_EQ(disk.Read("/node/zelpa.dat"), "the new store");
}

TEST(KeepBackup, MissingFileStopsTheDoor) {
  TempDir dir;
  EXPECT_THROW(NodeDirectory(dir.path()).KeepBackup("zelpa.dat"), DoorError);
}

}  // namespace
}  // namespace zelphoria::testing
