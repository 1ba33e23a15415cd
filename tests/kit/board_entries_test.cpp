#include "kit/board_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "board_entry.h"
#include "door/door_settings.h"
#include "fake_host.h"
#include "kit/sysop_commands.h"
#include "readme_recipes.h"
#include "temp_dir.h"
#include "tmux_terminals.h"

namespace zelphoria::testing {
namespace {

const DoorPlace shortPlace{"/usr/local/bin/zelphoria", "/bbs/zelphoria"};

struct CommandCase {
  const char* name;
  Board board;
  std::string title;
  std::string command;
  std::vector<std::string> settingsLines = {};
};

class PrintedCommands : public ::testing::TestWithParam<CommandCase> {};

// Short paths fit every board with every option on the command line, but
// for two of WWIV's: the listen socket, whose port takes room, and normal
// mode, whose options are many.
TEST_P(PrintedCommands, AreTheBoardsCommandWithThePlacesFilledIn) {
  const PrintedWay way = WayOf(BoardEntryText(GetParam().board, shortPlace), GetParam().title);
  ASSERT_TRUE(way.found) << GetParam().title;
  EXPECT_EQ(way.command, GetParam().command);
  EXPECT_EQ(way.settingsLines, GetParam().settingsLines);
  EXPECT_FALSE(way.tooLong);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, PrintedCommands,
    ::testing::Values(
        CommandCase{"SynchronetStandardIo", Board::synchronet, "Synchronet, standard I/O",
                    "/usr/local/bin/zelphoria --stdio --caller-keys %> %f"},
        CommandCase{"SynchronetSocketIoUtf8", Board::synchronet, "Synchronet, socket I/O, UTF-8",
                    "/usr/local/bin/zelphoria --caller-terminal %> %f"},
        CommandCase{"Mystic", Board::mystic, "Mystic", "/usr/local/bin/zelphoria --stdio %P"},
        CommandCase{"WwivStdio", Board::wwiv, "WWIV, STDIO",
                    "cd /bbs/zelphoria && exec /usr/local/bin/zelphoria --stdio --sysop-level 255 "
                    "%E"},
        CommandCase{"WwivNormal",
                    Board::wwiv,
                    "WWIV, normal",
                    "cd /bbs/zelphoria && exec /usr/local/bin/zelphoria --telnet --socket %H %E",
                    {"caller-terminal = auto", "sysop-level = 255"}},
        CommandCase{"WwivListenSocket",
                    Board::wwiv,
                    "WWIV, listen socket",
                    "cd /bbs/zelphoria && exec /usr/local/bin/zelphoria --connect PORT %E",
                    {"sysop-level = 255"}},
        CommandCase{"MaximusNg", Board::maximus, "Maximus-NG",
                    "node=$(cd %# && pwd) && cd /bbs/zelphoria && exec /usr/local/bin/zelphoria "
                    "--telnet --caller-terminal auto \"$node\""},
        CommandCase{"Magicka", Board::magicka, "Magicka, stdio = false",
                    "/bbs/zelphoria/magicka-door"},
        CommandCase{"Talisman", Board::talisman, "Talisman", "/bbs/zelphoria/talisman-door"},
        CommandCase{"VisionSocket", Board::vision3, "ViSiON/3, SOCKET",
                    "/usr/local/bin/zelphoria --socket 3 {DROPFILE}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrintedScripts, AreMadeWhereTheCommandRunsThem) {
  const PrintedWay way = WayOf(BoardEntryText(Board::talisman, shortPlace), "Talisman");
  EXPECT_EQ(way.scriptPath, "/bbs/zelphoria/talisman-door");
  EXPECT_EQ(way.script,
            "#!/bin/sh\n"
            "cd /bbs/zelphoria && exec /usr/local/bin/zelphoria --stdio /bbs/temp/$1/door32.sys\n");
}

struct PastedSettingsCase {
  const char* name;
  std::optional<std::string> before;  // the file the sysop had, mode 644
  std::optional<std::filesystem::path> logFile = {};
};

void PrintTo(const PastedSettingsCase& files, std::ostream* out) { *out << files.name; }

class PastedSettings : public ::testing::TestWithParam<PastedSettingsCase> {};

// What the sysop pastes makes a file the door takes, whatever the shell's
// umask, and keeps what the sysop had put there.
TEST_P(PastedSettings, MakeAFileTheDoorTakes) {
  TempDir data;
  if (GetParam().before) {
    data.Write("zelphoria.conf", *GetParam().before);
    std::filesystem::permissions(
        data.path() / "zelphoria.conf",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
            std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  }
  const PrintedWay way =
      WayOf(BoardEntryText(Board::wwiv, {"/usr/local/bin/zelphoria", data.path()}), "WWIV, normal");
  EXPECT_EQ(way.settingsFile, data.path() / "zelphoria.conf");
  ASSERT_EQ(RunCommand({"/bin/sh", "-c", "umask 002\n" + way.settingsPaste}).status, 0)
      << way.settingsPaste;
  const SettingsFile file = ReadSettingsFile(data.path());
  EXPECT_EQ(file.FaultText(), "");
  EXPECT_TRUE(file.settings.askCallerTerminal);
  EXPECT_EQ(file.settings.sysopLevel, 255);
  EXPECT_EQ(file.settings.logFile,
            GetParam().logFile ? std::optional(data.path() / *GetParam().logFile) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Files, PastedSettings,
                         ::testing::Values(PastedSettingsCase{"None", std::nullopt},
                                           PastedSettingsCase{"TheSysops", "log = door.log\n",
                                                              "door.log"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A data directory too long for the options: what may go to the settings
// file goes there, and the rest of the command fits.
TEST(PrintedCommands, PutWhatDoesNotFitInTheSettingsFile) {
  const DoorPlace place{"/usr/local/bin/zelphoria", "/srv/bbs/doors/zelphoria"};
  const PrintedWay way = WayOf(BoardEntryText(Board::wwiv, place), "WWIV, STDIO");
  EXPECT_EQ(way.command, "cd /srv/bbs/doors/zelphoria && exec /usr/local/bin/zelphoria --stdio %E");
  EXPECT_LE(way.command.size(), 79u);
  EXPECT_EQ(way.settingsLines, std::vector<std::string>{"sysop-level = 255"});
  EXPECT_EQ(way.settingsFile, "/srv/bbs/doors/zelphoria/zelphoria.conf");
  EXPECT_FALSE(way.tooLong);
}

TEST(PrintedCommands, SayWhenEvenTheShortestDoesNotFit) {
  const DoorPlace place{"/home/sysop/src/zelphoria/build/zelphoria", "/home/sysop/bbs/zelphoria"};
  const std::string entry = BoardEntryText(Board::wwiv, place);
  const PrintedWay way = WayOf(entry, "WWIV, STDIO");
  EXPECT_TRUE(way.tooLong);
  EXPECT_EQ(way.settingsLines, std::vector<std::string>{"sysop-level = 255"});
  EXPECT_NE(entry.find("That is " + std::to_string(way.command.size()) +
                       " characters long,\n  and WWIV's chain editor takes 79 at most"),
            std::string::npos)
      << entry;
  EXPECT_NE(entry.find("ln -s /home/sysop/src/zelphoria/build/zelphoria"), std::string::npos);
  // Synchronet's editor takes 100: the same paths fit there.
  EXPECT_FALSE(WayOf(BoardEntryText(Board::synchronet, place), "Synchronet, standard I/O").tooLong);
}

TEST(BoardNames, AreTheirWordsInAnyCase) {
  EXPECT_EQ(BoardNamed("WWIV"), Board::wwiv);
  EXPECT_EQ(BoardNamed("Vision3"), Board::vision3);
  EXPECT_EQ(BoardNamed("enigma"), Board::enigma);
  EXPECT_EQ(BoardNamed("enigma½"), std::nullopt);
  EXPECT_EQ(BoardNamed("list"), std::nullopt);
  EXPECT_EQ(BoardFileNamed("Synchronet"), Board::synchronet);
  EXPECT_EQ(BoardFileNamed("wwiv"), std::nullopt);
}

TEST(PlainPaths, AreThoseNoBoardOrShellTakesForItsOwn) {
  for (const char* path : {"/bbs/zelphoria", "/srv/bbs-2/doors_1/zelphoria.d", "/a+b,c@d"}) {
    EXPECT_TRUE(IsPlainPath(path)) << path;
  }
  for (const char* path : {"", "/bbs/my doors", "/bbs/100%", "/bbs/{x}", "/bbs/$HOME", "/bbs/it's",
                           "/bbs/caf\xc3\xa9", "/bbs/a\\b", "/bbs/`x`", "/bbs/a;b"}) {
    EXPECT_FALSE(IsPlainPath(path)) << path;
  }
}

// A path a board would cut at a blank, or a shell take for more, makes no
// entry: the sysop is told what to do instead.
TEST(BoardEntryRun, RefusesADataDirectoryThatIsNoPlainPath) {
  TempDir board;
  std::filesystem::create_directory(board.path() / "my doors");
  SysopCommandLine line;
  line.command = SysopCommandLine::Command::showBoardEntry;
  line.board = Board::mystic;
  line.dataDirectory = board.path() / "my doors";
  FakeClock clock;
  const SysopCommandRun run = RunSysopCommand(line, SystemFiles(), clock, nullptr);
  EXPECT_EQ(run.status, sysopCommandFailedStatus);
  EXPECT_EQ(run.output, "");
  EXPECT_NE(run.errors.find("zelphoria: the data directory " +
                            (board.path() / "my doors").string() + " holds characters"),
            std::string::npos)
      << run.errors;
}

TEST(BoardEntryRun, NamesTheDirectoryAbsoluteAndWithoutAClosingSlash) {
  TempDir board;
  std::filesystem::create_directory(board.path() / "zelphoria");
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(board.path());
  SysopCommandLine line;
  line.command = SysopCommandLine::Command::showBoardEntry;
  line.board = Board::mystic;
  line.dataDirectory = "./zelphoria/";
  FakeClock clock;
  const SysopCommandRun run = RunSysopCommand(line, SystemFiles(), clock, nullptr);
  std::filesystem::current_path(here);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(
      run.output.find("  Start-up directory: " + (board.path() / "zelphoria").string() + "\n"),
      std::string::npos)
      << run.output;
}

// install-xtrn.ini as Synchronet's installer reads it: root keys, then
// sections of `key = value` lines; `;` begins a comment.
struct IniFile {
  std::vector<std::pair<std::string, std::string>> root;
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::vector<std::string> strayLines;
};

std::string Trimmed(const std::string& text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

IniFile ParsedIni(const std::string& text) {
  IniFile ini;
  std::istringstream lines(text);
  std::string section;
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      ini.sections[section];
      continue;
    }
    const std::size_t separator = line.find_first_of(section.empty() ? ":=" : "=");
    if (separator == std::string::npos) {
      ini.strayLines.push_back(line);
    } else if (section.empty()) {
      ini.root.emplace_back(Trimmed(line.substr(0, separator)),
                            Trimmed(line.substr(separator + 1)));
    } else {
      ini.sections[section][Trimmed(line.substr(0, separator))] =
          Trimmed(line.substr(separator + 1));
    }
  }
  return ini;
}

bool OneOf(const std::string& word, const std::vector<std::string>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

TEST(SynchronetFile, KeepsTheInstallersRules) {
  const IniFile ini = ParsedIni(BoardFileText(Board::synchronet, std::nullopt));
  EXPECT_EQ(ini.strayLines, std::vector<std::string>{});
  bool named = false;
  for (const auto& [key, value] : ini.root) {
    EXPECT_TRUE(OneOf(key, {"Name", "Desc", "By", "Cats", "Subs", "Inst"})) << key;
    if (key == "Name") named = !value.empty() && value.size() <= 79;
  }
  EXPECT_TRUE(named);
  ASSERT_EQ(ini.sections.size(), 1u);
  const auto& [section, keys] = *ini.sections.begin();
  ASSERT_EQ(section.rfind("prog:", 0), 0u) << section;
  const std::string code = section.substr(5);
  EXPECT_TRUE(!code.empty() && code.size() <= 16) << code;
  for (const auto& [key, value] : keys) {
    EXPECT_TRUE(OneOf(
        key, {"name", "cmd", "clean_cmd", "settings", "type", "ars", "execution_ars", "startup_dir",
              "textra", "max_time", "cost", "note", "fail", "prompt", "required"}))
        << key;
  }
  EXPECT_TRUE(keys.contains("name") && keys.at("name").size() <= 40);
  ASSERT_TRUE(keys.contains("cmd"));
  EXPECT_LE(keys.at("cmd").size(), 63u) << keys.at("cmd");
  // The start-up directory is the file's own, where the program is.
  EXPECT_FALSE(keys.contains("startup_dir"));
  EXPECT_EQ(keys.at("cmd"), "%s/zelphoria%. --stdio --caller-terminal %> %f");

  std::vector<std::string> flags;
  std::istringstream expression(keys.at("settings"));
  for (std::string flag; std::getline(expression, flag, '|');) flags.push_back(Trimmed(flag));
  for (const std::string& flag : flags) {
    EXPECT_TRUE(OneOf(flag, {"XTRN_MULTIUSER", "XTRN_NATIVE", "XTRN_IO_INTS", "XTRN_ANSI",
                             "XTRN_BIN", "XTRN_UTF8", "XTRN_CHKTIME", "XTRN_LWRCASE", "XTRN_SH",
                             "XTRN_STARTUPDIR", "XTRN_TEMP_DIR", "XTRN_NODISPLAY"}))
        << flag;
  }
  // A native program for several nodes at once, on standard I/O, that
  // speaks UTF-8 to UTF-8 callers itself.
  for (const char* flag : {"XTRN_MULTIUSER", "XTRN_NATIVE", "XTRN_IO_INTS", "XTRN_UTF8"}) {
    EXPECT_TRUE(OneOf(flag, flags)) << flag;
  }
  EXPECT_EQ(keys.at("type"), "XTRN_DOOR32");
}

struct EnigmaFileCase {
  const char* name;
  std::optional<std::filesystem::path> directory;
  std::string place;
};

class EnigmaFile : public ::testing::TestWithParam<EnigmaFileCase> {};

TEST_P(EnigmaFile, IsHjsonOfTheDoorsMenuEntry) {
  std::string json;
  ASSERT_TRUE(ParsedHjson(BoardFileText(Board::enigma, GetParam().directory), json));
  const std::string place = GetParam().place;
  EXPECT_EQ(json, R"({"zelphoria":{"desc":"Classified ads","module":"abracadabra","config":{)"
                  R"("name":"Zelphoria","dropFileType":"DOOR32","cmd":")" +
                      place +
                      R"(/zelphoria","args":["--stdio","--caller-terminal","utf8",)"
                      R"("{dropFilePath}"],"io":"stdio","encoding":"utf8","cwd":")" +
                      place + R"("}}})");
}

INSTANTIATE_TEST_SUITE_P(
    Places, EnigmaFile,
    ::testing::Values(EnigmaFileCase{"ForTheSysopToPutIn", std::nullopt, "/bbs/doors/zelphoria"},
                      EnigmaFileCase{"InTheGivenDirectory", "/srv/bbs/zelphoria",
                                     "/srv/bbs/zelphoria"}),
    [](const auto& info) { return std::string(info.param.name); });

// The board's entries, both ways, parse as hjson too.
TEST(EnigmaEntries, AreHjson) {
  const std::string entry = BoardEntryText(Board::enigma, shortPlace);
  for (const char* title : {"ENiGMA\xc2\xbd", "ENiGMA\xc2\xbd, socket"}) {
    const PrintedWay way = WayOf(entry, title);
    std::string json;
    ASSERT_TRUE(ParsedHjson(way.configuration, json)) << title;
    EXPECT_NE(json.find(R"("cmd":"/usr/local/bin/zelphoria")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("cwd":"/bbs/zelphoria")"), std::string::npos) << json;
  }
}

// The README's "On your board" is what the door prints, with `zelphoria`
// for the door's path and /bbs/zelphoria for its data directory: its
// table's rows, and the scripts and entries it shows.
TEST(ReadmeOnYourBoard, IsWhatTheDoorPrints) {
  const DoorPlace place{"zelphoria", "/bbs/zelphoria"};
  std::string printed;
  for (const Board board : {Board::synchronet, Board::mystic, Board::enigma, Board::wwiv,
                            Board::maximus, Board::magicka, Board::talisman, Board::vision3}) {
    printed += BoardEntryText(board, place);
  }
  const std::string readme = Readme();
  const std::size_t begin = readme.find("### On your board\n");
  ASSERT_NE(begin, std::string::npos);
  const std::string section = readme.substr(begin, readme.find("\n### ", begin + 1) - begin);
  std::istringstream lines(section);
  int rows = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| ", 0) != 0 || line.rfind("| Board |", 0) == 0) continue;
    std::vector<std::string> cells;
    std::istringstream row(line.substr(1));
    for (std::string cell; std::getline(row, cell, '|');) cells.push_back(Trimmed(cell));
    ASSERT_EQ(cells.size(), 3u) << line;
    const PrintedWay way = WayOf(printed, cells[0]);
    ASSERT_TRUE(way.found) << "the door prints no way \"" << cells[0] << "\"";
    EXPECT_EQ(way.settings, cells[1]) << line;
    const std::size_t open = cells[2].find('`');
    if (open == std::string::npos) {
      EXPECT_NE(way.configuration, "") << line;
    } else {
      EXPECT_EQ(way.command, cells[2].substr(open + 1, cells[2].find('`', open + 1) - open - 1));
    }
    ++rows;
  }
  EXPECT_EQ(rows, 16);
  for (std::size_t fence = section.find("```"); fence != std::string::npos;) {
    const std::size_t start = section.find('\n', fence) + 1;
    const std::size_t end = section.find("```", start);
    const std::string block = section.substr(start, end - start);
    if (block.rfind("cat > ", 0) == 0 || block.rfind("cat >> ", 0) == 0 ||
        block.rfind("zelphoria: {", 0) == 0) {
      EXPECT_NE(printed.find(block), std::string::npos) << "the door does not print:\n" << block;
    }
    fence = section.find("```", end + 3);
  }
}

}  // namespace
}  // namespace zelphoria::testing
