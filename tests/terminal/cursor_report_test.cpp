#include "terminal/cursor_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

struct ScanCase {
  const char* name;
  std::string bytes;
  std::vector<CursorReport> reports;
  std::string keys;  // every byte that is no report's, at the end
};

class CursorReportScan : public ::testing::TestWithParam<ScanCase> {};

// Each case is fed whole and a byte at a time with the keys taken after
// every byte: the split never changes what comes out.
TEST_P(CursorReportScan, GivesReportsAndKeepsEveryOtherByteInOrder) {
  const ScanCase& c = GetParam();
  CursorReportScanner scanner;
  std::vector<CursorReport> reports;
  std::string keys;
  for (const char byte : c.bytes) {
    if (const auto report = scanner.Take(static_cast<unsigned char>(byte))) {
      reports.push_back(*report);
    }
    keys += scanner.TakeKeys();
  }
  keys += scanner.TakeAllKeys();
  EXPECT_EQ(reports, c.reports);
  EXPECT_EQ(keys, c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CursorReportScan,
    ::testing::Values(ScanCase{"Utf8Column", "\x1b[1;1R", {{1, 1}}, ""},
                      ScanCase{"Cp437Column", "\x1b[12;4R", {{12, 4}}, ""},
                      ScanCase{"ScreenSize", "\x1b[24;80R\x1b[50;132R", {{24, 80}, {50, 132}}, ""},
                      ScanCase{"KeysAround", "ab\x1b[1;2Rc\r", {{1, 2}}, "abc\r"},
                      ScanCase{"ArrowKeyBefore", "\x1b[A\x1b[3;4R", {{3, 4}}, "\x1b[A"},
                      ScanCase{"EscapeAloneThenReport", "\x1b\x1b[3;4R", {{3, 4}}, "\x1b"},
                      ScanCase{"NoColumn", "\x1b[5R", {}, "\x1b[5R"},
                      ScanCase{"EmptyRow", "\x1b[;5R", {}, "\x1b[;5R"},
                      ScanCase{"ZeroIsNoPosition", "\x1b[0;5R", {}, "\x1b[0;5R"},
                      ScanCase{"TooManyDigits", "\x1b[12345;1R", {}, "\x1b[12345;1R"},
                      ScanCase{"OtherFinalByte", "\x1b[1;5~", {}, "\x1b[1;5~"},
                      ScanCase{"CutShort", "x\x1b[24;8", {}, "x\x1b[24;8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CursorReportScanner, HoldsBackOnlyWhatMayStillBeAReport) {
  CursorReportScanner scanner;
  for (const char byte : std::string("q\x1b[24")) scanner.Take(static_cast<unsigned char>(byte));
  EXPECT_EQ(scanner.TakeKeys(), "q");
  EXPECT_EQ(scanner.Take(';'), std::nullopt);
  EXPECT_EQ(scanner.Take('8'), std::nullopt);
  EXPECT_EQ(scanner.Take('0'), std::nullopt);
  EXPECT_EQ(scanner.Take('R'), (CursorReport{24, 80}));
  EXPECT_EQ(scanner.TakeAllKeys(), "");
}

}  // namespace
}  // namespace zelphoria::testing
