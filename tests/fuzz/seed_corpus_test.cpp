// The fuzz targets' seed corpus, run as an ordinary test so that it runs
// also where libFuzzer is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fuzz/fuzz_targets.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// Runs each fuzz target over the files of its own corpus directory, one parameterized test per
// target. The table at the end pairs a directory with a target function; the test walks that
// directory, passes the bytes of each seed to the function and expects an empty string back.
struct FuzzTarget {
  const char* corpus;  // the directory under tests/fuzz/corpus
  std::string (*body)(std::string_view);
};

class SeedCorpus : public ::testing::TestWithParam<FuzzTarget> {};

TEST_P(SeedCorpus, EverySeedPassesItsTargetsChecks) {
  const std::filesystem::path corpus =
      std::filesystem::path(ZELPHORIA_SOURCE_DIR) / "tests/fuzz/corpus" / GetParam().corpus;
  // Stops here, as the iterator below would throw on a missing directory.
  ASSERT_TRUE(std::filesystem::is_directory(corpus)) << corpus;
  bool anySeed = false;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    // Names that start with a dot are passed over, so a hidden file neither runs nor counts as a
    // seed.
    if (!entry.is_regular_file() || entry.path().filename().string().front() == '.') continue;
    anySeed = true;
    EXPECT_EQ(GetParam().body(ReadWholeFile(entry.path())), "") << entry.path().filename();
  }
  // Without this an empty directory would pass, as the loop would check nothing.
  EXPECT_TRUE(anySeed) << "no seed in " << corpus;
}

INSTANTIATE_TEST_SUITE_P(Targets, SeedCorpus,
                         ::testing::Values(FuzzTarget{"language", fuzz::FuzzLoadLanguageTable},
                                           FuzzTarget{"category", fuzz::FuzzLoadCategoryTable},
                                           FuzzTarget{"adstore", fuzz::FuzzLoadAdStore},
                                           FuzzTarget{"dropfile", fuzz::FuzzReadDropFile},
                                           FuzzTarget{"settings", fuzz::FuzzParseDoorSettings},
                                           FuzzTarget{"callerline", fuzz::FuzzUtf8CallerLine},
                                           FuzzTarget{"telnet", fuzz::FuzzTelnetDecoder},
                                           FuzzTarget{"cursorreport",
                                                      fuzz::FuzzCursorReportScanner},
                                           FuzzTarget{"session", fuzz::FuzzDoorSession}),
                         [](const auto& info) { return std::string(info.param.corpus); });

}  // namespace
}  // namespace zelphoria::testing
