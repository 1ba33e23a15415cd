/*
 * Writes the bytes of a DORINFO1.DEF into a temporary directory, reads them back through
 * ReadDropFile, and passes the result to CallerConnection to see which serial line would be
 * opened. The rows pin down how the file is split into fields, how names are cleaned, when the
 * caller counts as the sysop, and how port and speed text select a line. A last test covers a
 * directory with no drop file.
 */
#include "door/drop_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "data/node_directory.h"
#include "drop_files.h"
#include "temp_dir.h"

namespace zelphoria::testing {
namespace {

// One drop file and both results expected from it. When drop is nullopt the read must fail, and
// the connection is then not looked at.
struct DropCase {
  const char* name;
  std::string bytes;
  std::optional<DropInfo> drop;  // nullopt: the drop-file failure
  std::optional<ConnectionRequest> connection;
};

// Builds the expected result for the usual operator, "John Sysop", so that rows state only what
// differs. The initializers go by DropInfo's member order.
DropInfo Caller(std::string userName, std::string portName, std::string baudText,
                bool localMode = false, bool isSysop = false, bool slowBaud = false) {
  return DropInfo{std::move(userName),
                  "John Sysop",
                  std::move(portName),
                  std::move(baudText),
                  localMode,
                  isSysop,
                  slowBaud};
}

// The file is split at commas and line ends into eleven fields: 2 and 3 name the operator, 4 is
// the port, 5 the speed, 10 and 11 the caller. Only the exact text "2400 BAUD" is slow: "1200
// BAUD" and "2400 BAUD " with a blank both get 19200. A line is requested only for exactly "COM1"
// or "COM2". With the comma in the board name, "Sysop" lands in field 4 and "0" and "MARY" in 10
// and 11.
std::vector<DropCase> DropCases() {
  return {
      {"SlowSpeedOnCom1", StandardDropFile("COM1", "2400 BAUD"),
       Caller("MARY CALLER", "COM1", "2400 BAUD", false, false, true), SerialLineRequest{1, 2400}},
      {"HigherSpeedOnCom1", StandardDropFile("COM1", "19200 BAUD"),
       Caller("MARY CALLER", "COM1", "19200 BAUD"), SerialLineRequest{1, 19200}},
      {"SlowSpeedOnCom2", StandardDropFile("COM2", "2400 BAUD"),
       Caller("MARY CALLER", "COM2", "2400 BAUD", false, false, true), SerialLineRequest{2, 2400}},
      {"LowerSpeedOnCom2GetsTheFastLine", StandardDropFile("COM2", "1200 BAUD"),
       Caller("MARY CALLER", "COM2", "1200 BAUD"), SerialLineRequest{2, 19200}},
      {"LocalLogon", StandardDropFile("COM0", "2400 BAUD"),
       Caller("MARY CALLER", "COM0", "2400 BAUD", true, false, true), std::nullopt},
      {"PortInLowerCase", StandardDropFile("com1", "2400 BAUD"),
       Caller("MARY CALLER", "com1", "2400 BAUD", false, false, true), std::nullopt},
      {"UnsupportedPort", StandardDropFile("COM3", "9600 BAUD"),
       Caller("MARY CALLER", "COM3", "9600 BAUD"), std::nullopt},
      // The comma splits the board name, so every later field moves by one.
      {"BoardNameWithComma", DropFileFor("Zelph, the BBS", "COM1", "2400 BAUD,N,8,1"),
       DropInfo{"0 MARY", "the BBS John", "Sysop", "COM1", false, false, false}, std::nullopt},
      {"BlankAfterTheSpeed", DropFileFor("Zelph BBS", "COM1", "2400 BAUD ,N,8,1"),
       Caller("MARY CALLER", "COM1", "2400 BAUD "), SerialLineRequest{1, 19200}},
      {"CallerIsTheSysop", DropFileFor("Zelph BBS", "COM0", "2400 BAUD,N,8,1", "John", "Sysop"),
       Caller("John Sysop", "COM0", "2400 BAUD", true, true, true), std::nullopt},
      {"SysopNameInOtherCapitals",
       DropFileFor("Zelph BBS", "COM0", "2400 BAUD,N,8,1", "JOHN", "SYSOP"),
       Caller("JOHN SYSOP", "COM0", "2400 BAUD", true, false, true), std::nullopt},
      {"SysopNameWithTrailingBlank",
       DropFileFor("Zelph BBS", "COM0", "2400 BAUD,N,8,1", "John", "Sysop "),
       Caller("John Sysop ", "COM0", "2400 BAUD", true, false, true), std::nullopt},
      // A quoted name runs over the line end; the name must still fit on
      // one line of the ad store.
      {"QuotedNameOverALineEnd",
       DropFileFor("Zelph BBS", "COM1", "2400 BAUD,N,8,1", "\"Bob", "Smith\""),
       Caller("Bob  Smith Springfield", "COM1", "2400 BAUD", false, false, true),
       SerialLineRequest{1, 2400}},
      // ESC, BEL and DEL would reach every later caller who views the
      // caller's ad; the operator's name gets the same, so the caller who
      // is the operator is still recognised.
      {"ControlBytesInTheCallersName",
       DropFileFor("Zelph BBS", "COM0", "2400 BAUD,N,8,1", "MA\x1b[2JRY", "CALLER\x07\x7f"),
       Caller("MA [2JRY CALLER  ", "COM0", "2400 BAUD", true, false, true), std::nullopt},
      {"ControlBytesInBothNames",
       DropFile({.boardName = "Zelph BBS",
                 .sysopFirst = "Jo\x1b[5mhn",
                 .port = "COM1",
                 .speedLine = "2400 BAUD,N,8,1",
                 .callerFirst = "Jo\x1b[5mhn",
                 .callerLast = "Sysop"}),
       DropInfo{"Jo [5mhn Sysop", "Jo [5mhn Sysop", "COM1", "2400 BAUD", false, true, true},
       SerialLineRequest{1, 2400}},
      {"EightLinesWithoutFinalLineEnd",
       "Zelph BBS\r\nJohn\r\nSysop\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\nCALLER",
       Caller("MARY CALLER", "COM2", "2400 BAUD", false, false, true), SerialLineRequest{2, 2400}},
      {"SevenLines", "Zelph BBS\r\nJohn\r\nSysop\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\nMARY\r\n",
       std::nullopt, std::nullopt},
      // A file without CRs ends its lines with LF alone.
      {"LineFeedOnlyLineEnds",
       DropFileFor("Zelph BBS", "COM1", "2400 BAUD,N,8,1", "MARY", "CALLER", "\n"),
       Caller("MARY CALLER", "COM1", "2400 BAUD", false, false, true), SerialLineRequest{1, 2400}},
      // CRs anywhere: the lines end at CRs, and a stray LF is dropped.
      {"StrayLineFeedAmongCrLf",
       "Zelph\nBBS\r\nJohn\r\nSysop\r\nCOM2\r\n2400 BAUD,N,8,1\r\n0\r\nMA\nRY\r\nCALLER\r\n",
       Caller("MARY CALLER", "COM2", "2400 BAUD", false, false, true), SerialLineRequest{2, 2400}},
      {"EmptyFile", "", std::nullopt, std::nullopt},
  };
}

// Each instance gets its own temporary directory inside the test body, so rows can't see each
// other's DORINFO1.DEF.
class DropFileTest : public ::testing::TestWithParam<DropCase> {};

// Compares the members one by one so that a failure names the one that differs.
TEST_P(DropFileTest, YieldsTheCallerAndTheConnection) {
  const DropCase& drop = GetParam();
  TempDir dir;
  dir.Write("DORINFO1.DEF", drop.bytes);
  const auto read = ReadDropFile(NodeDirectory(dir.path()));
  // Must be an assertion: if one side had a value and the other not, the comparisons below would
  // dereference an empty optional.
  ASSERT_EQ(read.has_value(), drop.drop.has_value());
  // A row that expects failure has passed at this point; there is no caller to derive a connection
  // from.
  if (!read) return;
  EXPECT_EQ(read->userName, drop.drop->userName);
  EXPECT_EQ(read->sysopName, drop.drop->sysopName);
  EXPECT_EQ(read->portName, drop.drop->portName);
  EXPECT_EQ(read->baudText, drop.drop->baudText);
  EXPECT_EQ(read->localMode, drop.drop->localMode);
  EXPECT_EQ(read->isSysop, drop.drop->isSysop);
  EXPECT_EQ(read->slowBaud, drop.drop->slowBaud);
  // Uses the values just read, not the expected ones, so this covers the whole way from bytes to
  // line. A nullopt covers both a local logon (COM0) and a port that can't be used (COM3,
  // lower-case com1).
  EXPECT_EQ(CallerConnection(*read), drop.connection);
}

// The rows come from a function because they are built at run time by the drop-file helpers;
// ValuesIn copies them.
INSTANTIATE_TEST_SUITE_P(DropFiles, DropFileTest, ::testing::ValuesIn(DropCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An absent file must give the same empty result as a malformed one, not an exception.
TEST(DropFile, MissingFileIsAFailure) {
  TempDir dir;
  EXPECT_FALSE(ReadDropFile(NodeDirectory(dir.path())).has_value());
}

}  // namespace
}  // namespace zelphoria::testing
