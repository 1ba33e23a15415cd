// The settings file: what each line gives, and the line a fault is at.

#include "door/door_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "temp_dir.h"
#include "without_root.h"

namespace zelphoria::testing {
namespace {

struct LinesCase {
  const char* name;
  std::string bytes;
  DoorSettings settings = {};  // what a sound file gives
  std::size_t faultLine = 0;   // 0: sound
  std::string fault = {};      // a part of what is said of that line
};

void PrintTo(const LinesCase& lines, std::ostream* out) { *out << lines.name; }

class SettingsLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SettingsLines, GiveTheSettingsOrTheLineAtFault) {
  const LinesCase& lines = GetParam();
  const ParsedSettings parsed = ParseDoorSettings(lines.bytes);
  if (lines.faultLine == 0) {
    EXPECT_FALSE(parsed.fault) << parsed.fault->line << ": " << parsed.fault->what;
    EXPECT_TRUE(parsed.settings == lines.settings);
    return;
  }
  ASSERT_TRUE(parsed.fault);
  EXPECT_EQ(parsed.fault->line, lines.faultLine) << parsed.fault->what;
  EXPECT_NE(parsed.fault->what.find(lines.fault), std::string::npos) << parsed.fault->what;
  // A file with a fault gives nothing, not the lines before it.
  EXPECT_TRUE(parsed.settings == DoorSettings{});
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsLines,
    ::testing::Values(
        LinesCase{"Empty", ""},
        LinesCase{"CommentsAndBlankLines", "# for WWIV\n\n   \n\t# indented\n"},
        LinesCase{"EverySetting",
                  "caller-terminal = utf8\ncaller-keys = utf8\nsysop-level = 255\n"
                  "log = /var/log/zelphoria.log\ntelnet = yes\ncom1 = /dev/ttyUSB0\n"
                  "com2 = /dev/ttyUSB1\n",
                  {.callerTerminal = CallerTerminal::utf8,
                   .callerKeys = CallerTerminal::utf8,
                   .sysopLevel = 255,
                   .logFile = "/var/log/zelphoria.log",
                   .telnet = true,
                   .com1Device = "/dev/ttyUSB0",
                   .com2Device = "/dev/ttyUSB1"}},
        LinesCase{"AutoAsksTheTerminal",
                  "caller-terminal = auto",
                  {.callerTerminal = CallerTerminal::cp437, .askCallerTerminal = true}},
        // The option's words, in any case, as a board's placeholder gives them.
        LinesCase{"TheOptionsWords",
                  "caller-terminal = US-ASCII\ncaller-keys = cp437\ntelnet = No\n",
                  {.callerTerminal = CallerTerminal::ascii,
                   .callerKeys = CallerTerminal::cp437,
                   .telnet = false}},
        LinesCase{"CrLfLineEnds",
                  "# edited on DOS\r\nsysop-level = 90\r\n\r\ntelnet = yes\r\n",
                  {.sysopLevel = 90, .telnet = true}},
        LinesCase{"BlanksAroundAndInside",
                  "  log\t=   /srv/my board/zelphoria.log  \t\nsysop-level=10",
                  {.sysopLevel = 10, .logFile = "/srv/my board/zelphoria.log"}},
        LinesCase{"AByteOrderMark", "\xef\xbb\xbfsysop-level = 1\n", {.sysopLevel = 1}},
        // A path may hold a #: only a line that begins with one is a comment.
        LinesCase{"AHashInAValue", "log = /bbs/#logs/z.log", {.logFile = "/bbs/#logs/z.log"}},
        LinesCase{
            "AnUnknownName", "sysop-level = 1\ncolour = red\n", {}, 2, "no setting \"colour\""},
        LinesCase{"ANameInCapitals", "Sysop-Level = 1\n", {}, 1, "no setting \"Sysop-Level\""},
        LinesCase{"AnOptionsDashes", "--sysop-level = 1\n", {}, 1, "no setting \"--sysop-level\""},
        LinesCase{"TheConnection", "\nsocket = 3\n", {}, 2, "socket goes on the command line"},
        LinesCase{"NoEquals", "telnet\n", {}, 1, "is not name = value"},
        LinesCase{"NoName", "= 255\n", {}, 1, "no name"},
        LinesCase{"ARepeatedName",
                  "log = /a.log\n# the other\nlog = /b.log\n",
                  {},
                  3,
                  "log is given twice (first at line 1)"},
        LinesCase{"AnUnknownTerminal",
                  "caller-terminal = vt52\n",
                  {},
                  1,
                  "caller-terminal: \"vt52\" is not known"},
        LinesCase{"KeysThatAsk", "caller-keys = auto\n", {}, 1, "caller-keys takes cp437 or utf8"},
        LinesCase{"ALevelOfWords",
                  "sysop-level = high\n",
                  {},
                  1,
                  "sysop-level takes a security level of 0 or more, not \"high\""},
        // A comment after a value is part of it, and makes it no level.
        LinesCase{"ACommentAfterALevel",
                  "sysop-level = 255 # the sysop\n",
                  {},
                  1,
                  "not \"255 # the sysop\""},
        LinesCase{"ANegativeLevel", "sysop-level = -1\n", {}, 1, "security level"},
        LinesCase{"NoLevel", "sysop-level =\n", {}, 1, "security level"},
        LinesCase{"NoLog", "log = \n", {}, 1, "log needs a path"},
        LinesCase{"TelnetTrue", "telnet = true\n", {}, 1, "telnet takes yes or no, not \"true\""},
        LinesCase{"NoDevice", "com1 =\t\n", {}, 1, "com1 needs a terminal device"},
        // Old Mac line ends: every line but the first would be lost in it.
        LinesCase{"CrAlone", "telnet = yes\rlog = /a.log\r", {}, 1, "CR that ends no line"},
        LinesCase{
            "CrAloneAfterAComment", "# by hand\rtelnet = yes\r", {}, 1, "CR that ends no line"},
        // A control byte in a comment steers nothing.
        LinesCase{"AControlByteInAComment", "# \x1b[1m\x7f\nsysop-level = 1", {.sysopLevel = 1}},
        LinesCase{"AControlByte", "sysop-level = 1\nlog = /a\x1b.log\n", {}, 2, "control byte 27"},
        LinesCase{"ANulByte", std::string("log = /a\0b\n", 11), {}, 1, "control byte 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, MissingGivesNoSettingsAndNoFault) {
  TempDir data;
  const SettingsFile file = ReadSettingsFile(data.path());
  EXPECT_FALSE(file.found);
  EXPECT_FALSE(file.fault);
  EXPECT_TRUE(file.settings == DoorSettings{});
  // Nor in a directory that is not there: that is for the command to say.
  EXPECT_FALSE(ReadSettingsFile(data.path() / "none").found);
}

// The file is read from the directory it is in, whatever the working
// directory of a sysop's command: a relative path in it is taken from there.
TEST(SettingsFile, RelativePathsAreTheDirectorys) {
  TempDir data;
  data.Write("zelphoria.conf", "log = zelphoria.log\ncom1 = ../tty\ncom2 = /dev/ttyS7\n");
  const SettingsFile file = ReadSettingsFile(data.path());
  EXPECT_TRUE(file.found);
  EXPECT_FALSE(file.fault);
  EXPECT_EQ(file.settings.logFile, data.path() / "zelphoria.log");
  EXPECT_EQ(file.settings.com1Device, (data.path() / "../tty").string());
  EXPECT_EQ(file.settings.com2Device, "/dev/ttyS7");
}

TEST(SettingsFile, FaultNamesTheFileAndTheLine) {
  TempDir data;
  data.Write("zelphoria.conf", "sysop-level = 255\r\ncolor = blue\r\n");
  const SettingsFile file = ReadSettingsFile(data.path());
  ASSERT_TRUE(file.fault);
  EXPECT_EQ(file.FaultText(), (data.path() / "zelphoria.conf").string() +
                                  ", line 2: no setting \"color\" (caller-terminal, caller-keys, "
                                  "sysop-level, log, telnet, com1, com2)");
}

TEST(SettingsFile, OneThatCannotBeReadIsAFaultOfTheWholeFile) {
  TempDir data;
  std::filesystem::create_directory(data.path() / "zelphoria.conf");
  const SettingsFile file = ReadSettingsFile(data.path());
  EXPECT_TRUE(file.found);
  ASSERT_TRUE(file.fault);
  EXPECT_EQ(file.fault->line, 0u);
  EXPECT_NE(file.FaultText().find("zelphoria.conf cannot be used ("), std::string::npos)
      << file.FaultText();
  EXPECT_NE(file.FaultText().find("a directory"), std::string::npos) << file.FaultText();

  std::filesystem::remove(data.path() / "zelphoria.conf");
  data.Write("zelphoria.conf", "sysop-level = 1\n");
  chmod((data.path() / "zelphoria.conf").c_str(), 0);
  chmod(data.path().c_str(), 0755);
  EXPECT_TRUE(HoldsWithoutRoot([&data] {
    const SettingsFile unreadable = ReadSettingsFile(data.path());
    return unreadable.found && unreadable.fault &&
           unreadable.FaultText().ends_with("zelphoria.conf cannot be read (Permission denied)");
  }));

  TempDir large;
  large.Write("zelphoria.conf", std::string(maxSettingsFileBytes + 1, '#'));
  EXPECT_TRUE(ReadSettingsFile(large.path()).fault);
}

// Another user of a group that shares the data directory must not choose
// where a door of someone else's appends its log.
TEST(SettingsFile, OnlyOneItsOwnerAloneMayChangeIsTaken) {
  TempDir data;
  data.Write("zelphoria.conf", "sysop-level = 1\n");
  const std::filesystem::path conf = data.path() / "zelphoria.conf";
  struct ModeCase {
    mode_t mode;
    bool taken;
  };
  for (const ModeCase& modeCase :
       {ModeCase{0644, true}, ModeCase{0600, true}, ModeCase{0664, false}, ModeCase{0646, false}}) {
    chmod(conf.c_str(), modeCase.mode);
    const SettingsFile file = ReadSettingsFile(data.path());
    EXPECT_EQ(!file.fault, modeCase.taken) << std::oct << modeCase.mode;
    if (!modeCase.taken) {
      EXPECT_EQ(file.FaultText(),
                conf.string() + " may be changed by others than its owner (mode " +
                    (modeCase.mode == 0664 ? "664" : "646") +
                    "); a door takes its settings only from a file its owner alone may "
                    "change (chmod go-w)");
      EXPECT_FALSE(file.settings.sysopLevel);
    }
  }
}

TEST(SettingsFile, OneOfAnotherUserIsTakenOnlyWhenTheDirectoryIsTheirs) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir data;
  data.Write("zelphoria.conf", "sysop-level = 1\n");
  const std::filesystem::path conf = data.path() / "zelphoria.conf";
  constexpr uid_t other = 65534;
  ASSERT_EQ(chown(conf.c_str(), other, static_cast<gid_t>(-1)), 0);
  const SettingsFile refused = ReadSettingsFile(data.path());
  ASSERT_TRUE(refused.fault);
  EXPECT_EQ(refused.FaultText(), conf.string() +
                                     " belongs to user 65534, who is neither the door's user (0), "
                                     "root nor the directory's owner; a door takes its settings "
                                     "only from theirs");
  ASSERT_EQ(chown(data.path().c_str(), other, static_cast<gid_t>(-1)), 0);
  const SettingsFile taken = ReadSettingsFile(data.path());
  EXPECT_FALSE(taken.fault) << taken.FaultText();
  EXPECT_EQ(taken.settings.sysopLevel, 1);
}

}  // namespace
}  // namespace zelphoria::testing
