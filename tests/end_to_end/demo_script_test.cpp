// scripts/demo's node set-up: the drop file it writes must make the door run
// in local mode for the operator, and an operator's own drop file is kept.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/node_directory.h"
#include "door/drop_file.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// Runs the set-up with `node` as the demo's node directory; its exit status.
int SetUpDemoNode(const std::filesystem::path& node) {
  const std::string command =
      "DEMO_NODE='" + node.string() + "' '" + ZELPHORIA_SOURCE_DIR + "/scripts/demo' --setup-only";
  return std::system(command.c_str());
}

TEST(DemoScript, WritesADropFileForTheOperatorAtTheConsole) {
  TempDir directory;
  const auto node = directory.path() / "node";
  ASSERT_EQ(SetUpDemoNode(node), 0);

  const auto drop = ReadDropFile(NodeDirectory(node));
  ASSERT_TRUE(drop.has_value());
  EXPECT_TRUE(drop->localMode);
  EXPECT_TRUE(drop->isSysop);
  EXPECT_FALSE(CallerConnection(*drop).has_value());
  EXPECT_EQ(std::filesystem::directory_iterator(node)->path().filename(), "DORINFO1.DEF");
}

TEST(DemoScript, KeepsAnExistingDropFileInAnyCase) {
  TempDir directory;
  const std::string own = "Own Board\r\nJane\r\nDoe\r\nCOM0\r\n";
  directory.Write("dorinfo1.def", own);
  ASSERT_EQ(SetUpDemoNode(directory.path()), 0);
  EXPECT_EQ(directory.Read("dorinfo1.def"), own);
  EXPECT_EQ(directory.Names().size(), 1u);
}

}  // namespace
}  // namespace zelphoria::testing
