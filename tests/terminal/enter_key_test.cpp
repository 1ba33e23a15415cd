#include "terminal/enter_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

struct EnterCase {
  const char* name;
  std::vector<std::string> reads;  // the caller's bytes, read by read
  std::string keys;
};

class EnterPairsCase : public ::testing::TestWithParam<EnterCase> {};

TEST_P(EnterPairsCase, GiveTheKeys) {
  EnterPairs enter;
  std::string keys;
  for (const std::string& read : GetParam().reads) {
    for (const char byte : read) {
      if (enter.IsKey(static_cast<unsigned char>(byte))) keys.push_back(byte);
    }
  }
  EXPECT_EQ(keys, GetParam().keys);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Bytes, EnterPairsCase,
    ::testing::Values(EnterCase{"CrNul", {"\r\0"s}, "\r"}, EnterCase{"CrLf", {"\r\n"}, "\r"},
                      EnterCase{"PairSplitAcrossReads", {"a\r", "\0b"s, "\r", "\n"}, "a\rb\r"},
                      EnterCase{"OnlyTheByteRightAfter", {"\r\0\0\r\n\n"s}, "\r\0\r\n"s},
                      EnterCase{"TwoEnters", {"\r\r\0"s}, "\r\r"},
                      EnterCase{"NulAndLfAloneAreKeys", {"\0a\n\n"s}, "\0a\n\n"s},
                      EnterCase{"LfCrIsNoPair", {"\n\r"}, "\n\r"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelphoria::testing
