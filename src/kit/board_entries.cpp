#include "kit/board_entries.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "base/characters.h"
#include "door/command_line.h"
#include "door/door_settings.h"

namespace zelphoria {
namespace {

struct BoardWord {
  std::string_view word;
  std::string_view name;
  Board board;
};

constexpr BoardWord boardWords[] = {
    {"synchronet", "Synchronet", Board::synchronet}, {"mystic", "Mystic", Board::mystic},
    {"enigma", "ENiGMA\xc2\xbd", Board::enigma},     {"wwiv", "WWIV", Board::wwiv},
    {"maximus", "Maximus-NG", Board::maximus},       {"magicka", "Magicka", Board::magicka},
    {"talisman", "Talisman", Board::talisman},       {"vision3", "ViSiON/3", Board::vision3},
};

const BoardWord& WordOf(Board board) {
  return *std::find_if(std::begin(boardWords), std::end(boardWords),
                       [board](const BoardWord& word) { return word.board == board; });
}

// An option of a door command; `setting` is its line in the settings file
// when it may go there instead, "" when it stays on the command line.
struct CommandOption {
  std::string words;
  std::string setting = {};
};

// A board's bound on the length of the door command.
struct CommandBound {
  std::size_t characters = 0;  // 0: none
  std::string_view editor = {};
};

constexpr CommandBound synchronetEditor{100, "Synchronet's editor (SCFG)"};
constexpr CommandBound wwivChainEditor{79, "WWIV's chain editor"};

// A script the door command runs, in the data directory.
struct DoorScript {
  std::string name;
  std::string text;
};

// One way of running the door on a board: what to choose in its editor,
// and the door command, its entry in a configuration file or a script.
struct BoardWay {
  std::string title;
  std::string settings;
  bool startupDirectory = false;  // the editor has a setting for it: the data directory
  std::string commandStart = {};
  std::vector<CommandOption> options = {};
  std::string commandEnd = {};
  CommandBound bound = {};
  // The characters a port of five digits adds for PORT.
  std::size_t room = 0;
  std::optional<DoorScript> script = {};
  std::string configuration = {};  // an entry for the board's files instead of a command
  std::string note = {};           // a line of what else to do
};

std::string Command(const BoardWay& way, bool withSettings) {
  std::string command = way.commandStart;
  for (const CommandOption& option : way.options) {
    if (withSettings || option.setting.empty()) command += " " + option.words;
  }
  return command + way.commandEnd;
}

// The lines of a shell that add `way`'s settings to the data directory's
// settings file and let its owner alone write it, as the door wants it.
// They add rather than replace: what the sysop put there stays, and a name
// given twice is a fault the door reports.
std::string SettingsFileText(const BoardWay& way, const DoorPlace& place) {
  const std::string path = (place.directory / settingsFileName).string();
  std::string text = "  Its settings would not fit: the door takes them from\n  " + path +
                     ", which every door run from\n  " + place.directory.string() +
                     " reads, on any board and in any way, but for an option\n"
                     "  its own command names. For the way you set up, paste this into a shell\n"
                     "  as the doors' user: it adds them there, to a file no one else may write\n"
                     "  (the door takes no other):\n"
                     "cat >> " +
                     path + " <<'END'\n";
  for (const CommandOption& option : way.options) {
    if (!option.setting.empty()) text += option.setting + "\n";
  }
  return text + "END\nchmod 644 " + path + "\n";
}

// The command of `way` as its board takes it: with all its options when
// they fit, else with those that are settings in the settings file (all of
// them, so that a way's lines do not change with the paths); said to be
// too long when even that does not fit.
std::string CommandText(const BoardWay& way, const DoorPlace& place, std::string_view board) {
  const std::string full = Command(way, true);
  const std::size_t bound = way.bound.characters;
  if (bound == 0 || full.size() + way.room <= bound) return "  Command: " + full + "\n";
  const std::string shorter = Command(way, false);
  std::string text = "  Command: " + shorter + "\n";
  if (shorter != full) text += SettingsFileText(way, place);
  if (shorter.size() + way.room <= bound) return text;
  return text + "  That is " + std::to_string(shorter.size() + way.room) + " characters long" +
         (way.room > 0 ? " with a port of five digits" : "") + ",\n  and " +
         std::string(way.bound.editor) + " takes " + std::to_string(bound) +
         " at most.\n"
         "  Give the door and its data directory shorter paths with symbolic links:\n"
         "    ln -s " +
         place.program.string() + " /usr/local/bin/zelphoria\n    ln -s " +
         place.directory.string() + " /bbs/zp\n  then run zelphoria --board " + std::string(board) +
         " --dir /bbs/zp, and write the program's link\n"
         "  in the command for its path.\n";
}

std::string ScriptText(const DoorScript& script, const DoorPlace& place) {
  const std::string path = (place.directory / script.name).string();
  return "  The script it runs, made by pasting this into a shell:\n"
         "cat > " +
         path + " <<'END'\n#!/bin/sh\n" + script.text + "END\nchmod +x " + path + "\n";
}

std::string WayText(const BoardWay& way, const DoorPlace& place, std::string_view board) {
  std::string text = "\n" + way.title + "\n";
  if (!way.settings.empty()) text += "  Settings: " + way.settings + "\n";
  if (way.startupDirectory) text += "  Start-up directory: " + place.directory.string() + "\n";
  if (!way.configuration.empty()) return text + way.configuration;
  text += CommandText(way, place, board);
  if (way.script) text += ScriptText(*way.script, place);
  if (!way.note.empty()) text += "  " + way.note + "\n";
  return text;
}

// "cd DIR && exec PROGRAM": for a board that has no setting for the door's
// working directory and runs the command through a shell.
std::string InDirectory(const DoorPlace& place) {
  return "cd " + place.directory.string() + " && exec " + place.program.string();
}

const CommandOption sysopLevel255{"--sysop-level 255", "sysop-level = 255"};
const CommandOption askCallerTerminal{"--caller-terminal auto", "caller-terminal = auto"};

std::vector<BoardWay> SynchronetWays(const DoorPlace& place) {
  std::vector<BoardWay> ways;
  for (const bool utf8 : {false, true}) {
    for (const bool standardIo : {true, false}) {
      const std::string io = standardIo ? "standard I/O" : "socket I/O";
      ways.push_back(
          {.title = "Synchronet, " + io + (utf8 ? ", UTF-8" : ""),
           .settings = "native, multi-user, " + io + (utf8 ? ", XTRN_UTF8" : "") + ", DOOR32.SYS",
           .startupDirectory = true,
           .commandStart = place.program.string() + (standardIo ? " --stdio" : ""),
           .options = {{utf8 ? "--caller-terminal %>" : "--caller-keys %>"}},
           .commandEnd = " %f",
           .bound = synchronetEditor});
    }
  }
  return ways;
}

std::string SynchronetNotes() {
  return "\nSynchronet puts each caller's character set for %> (cp437, utf-8, us-ascii).\n"
         "Without XTRN_UTF8 the board turns the door's code page 437 into UTF-8 for\n"
         "UTF-8 callers, and --caller-keys %> decodes their keys; with XTRN_UTF8 it\n"
         "translates nothing, and --caller-terminal %> makes the door speak each\n"
         "caller's own kind. A character set the door does not know (cbm-ascii) is\n"
         "refused: status 64, with the usage on the board's log.\n";
}

std::string EnigmaEntry(const DoorPlace& place, bool socket) {
  const std::string arguments = socket ? R"("--connect", "{srvPort}")" : R"("--stdio")";
  return "zelphoria: {\n"
         "    desc: Classified ads\n"
         "    module: abracadabra\n"
         "    config: {\n"
         "        name: Zelphoria\n"
         "        dropFileType: DOOR32\n"
         "        cmd: \"" +
         place.program.string() +
         "\"\n"
         "        args: [ " +
         arguments +
         R"(, "--caller-terminal", "utf8", "{dropFilePath}" ])"
         "\n"
         "        io: " +
         (socket ? "socket" : "stdio") +
         "\n"
         "        encoding: utf8\n"
         "        cwd: \"" +
         place.directory.string() +
         "\"\n"
         "    }\n"
         "}\n";
}

std::vector<BoardWay> EnigmaWays(const DoorPlace& place) {
  return {{.title = "ENiGMA\xc2\xbd",
           .settings = "the entry in one of its menu files (under menus:)",
           .configuration = EnigmaEntry(place, false)},
          {.title = "ENiGMA\xc2\xbd, socket",
           .settings = "the board listens on {srvPort} and the door connects to it",
           .configuration = EnigmaEntry(place, true)}};
}

std::string EnigmaNotes() {
  return "\nENiGMA\xc2\xbd tells a door nothing of the caller's character set. With\n"
         "encoding: utf8 it turns the door's UTF-8 into each caller's own kind and\n"
         "hands the door every caller's keys in UTF-8, so --caller-terminal utf8\n"
         "serves every caller: keep encoding: utf8.\n";
}

std::vector<BoardWay> WwivWays(const DoorPlace& place) {
  return {
      {.title = "WWIV, STDIO",
       .settings = "STDIO",
       .commandStart = InDirectory(place) + " --stdio",
       .options = {sysopLevel255},
       .commandEnd = " %E",
       .bound = wwivChainEditor},
      {.title = "WWIV, normal",
       .settings = "normal (the raw socket)",
       // --telnet stays: a door of another way run from the same data
       // directory, on pipes from a board that speaks telnet, would take
       // the file's telnet too.
       .commandStart = InDirectory(place) + " --telnet --socket %H",
       .options = {askCallerTerminal, sysopLevel255},
       .commandEnd = " %E",
       .bound = wwivChainEditor},
      {.title = "WWIV, listen socket",
       .settings = "listen socket; put for PORT the port the board names for the chain",
       .commandStart = InDirectory(place) + " --connect PORT",
       .options = {sysopLevel255},
       .commandEnd = " %E",
       .bound = wwivChainEditor,
       .room = 1},
  };
}

std::string WwivNotes() {
  return "\nWWIV names the caller by alias in DOOR32.SYS (%E), and its sysop has\n"
         "security level 255: hence --sysop-level 255. In normal mode nothing stands\n"
         "between the door and the caller, so the door asks the caller's terminal.\n";
}

// For a script that names the drop file by the board's own path.
const std::string boardsOwnDirectory = "Put your board's own directory for /bbs in the script.";

std::vector<BoardWay> MagickaWays(const DoorPlace& place) {
  const std::string start = InDirectory(place);
  return {{.title = "Magicka, stdio = true",
           .settings = "stdio = true",
           .commandStart = (place.directory / "magicka-door").string(),
           .script = DoorScript{"magicka-door", start + " --stdio /bbs/node$1/door32.sys\n"},
           .note = boardsOwnDirectory},
          {.title = "Magicka, stdio = false",
           .settings = "stdio = false",
           .commandStart = (place.directory / "magicka-door").string(),
           .script = DoorScript{"magicka-door", start + " --telnet --caller-terminal auto"
                                                        " /bbs/node$1/door32.sys\n"},
           .note = boardsOwnDirectory}};
}

std::string NoCharacterSetNotes(std::string_view board) {
  std::string notes = "\n";
  return notes.append(board).append(
      " tells a door nothing of the caller's character set: the door\n"
      "sends its default stream, which serves callers on BBS terminals.\n");
}

std::vector<BoardWay> WaysOf(Board board, const DoorPlace& place) {
  const std::string program = place.program.string();
  switch (board) {
    case Board::synchronet:
      return SynchronetWays(place);
    case Board::mystic:
      return {{.title = "Mystic",
               .settings = "DOOR32.SYS",
               .startupDirectory = true,
               .commandStart = program + " --stdio %P"}};
    case Board::enigma:
      return EnigmaWays(place);
    case Board::wwiv:
      return WwivWays(place);
    case Board::maximus:
      return {{.title = "Maximus-NG",
               .settings = "Door32_Run (the raw socket), DOOR32.SYS",
               .commandStart = "node=$(cd %# && pwd) && " + InDirectory(place) +
                               " --telnet --caller-terminal auto \"$node\""}};
    case Board::magicka:
      return MagickaWays(place);
    case Board::talisman:
      return {{.title = "Talisman",
               .settings = "",
               .commandStart = (place.directory / "talisman-door").string(),
               .script = DoorScript{"talisman-door",
                                    InDirectory(place) + " --stdio /bbs/temp/$1/door32.sys\n"},
               .note = boardsOwnDirectory}};
    case Board::vision3:
      return {{.title = "ViSiON/3, STDIO",
               .settings = "STDIO (pipes), DOOR32.SYS",
               .startupDirectory = true,
               .commandStart = program + " --stdio {DROPFILE}"},
              {.title = "ViSiON/3, SOCKET",
               .settings = "SOCKET, DOOR32.SYS",
               .startupDirectory = true,
               .commandStart = program + " --socket 3 {DROPFILE}"}};
  }
  return {};
}

std::string NotesOf(Board board) {
  switch (board) {
    case Board::synchronet:
      return SynchronetNotes();
    case Board::enigma:
      return EnigmaNotes();
    case Board::wwiv:
      return WwivNotes();
    case Board::maximus:
      return "\nMaximus-NG puts the node's directory for %#, where it writes door32.sys,\n"
             "which names the caller's raw socket: the door speaks telnet there and asks\n"
             "the caller's terminal what it draws.\n";
    case Board::magicka:
      return "\nMagicka appends the node and the socket to the command. With stdio = false\n"
             "the caller is only the raw telnet socket, which DOOR32.SYS names: the door\n"
             "speaks telnet there and asks the caller's terminal what it draws.\n";
    case Board::mystic:
    case Board::talisman:
    case Board::vision3:
      return NoCharacterSetNotes(WordOf(board).name);
  }
  return "";
}

// The archive's ENiGMA½ entry: the program beside it in `directory`.
std::string EnigmaFileText(const std::optional<std::filesystem::path>& directory) {
  const std::filesystem::path place = directory.value_or("/bbs/doors/zelphoria");
  const std::string comment =
      directory
          ? "// " + place.string() + " holds the program and the door's data files (its cwd).\n"
          : "// Put for /bbs/doors/zelphoria the directory you unpacked Zelphoria\n"
            "// into: it holds the program and the door's data files (its cwd).\n";
  return "// Zelphoria's entry for one of ENiGMA\xc2\xbd's menu files, under menus:.\n" + comment +
         EnigmaEntry({place / "zelphoria", place}, false);
}

// Synchronet's installer runs the program from this file's directory, its
// start-up directory (%s); %. is the suffix of executables, none on Linux.
std::string SynchronetFileText() {
  return "; Zelphoria for Synchronet's installer, run in the board's exec directory\n"
         "; on the directory this file is in: jsexec install-xtrn ../xtrn/zelphoria\n"
         "Name: Zelphoria\n"
         "Desc: Classified ads by category: browse, submit, remove your own\n"
         "By: the Zelphoria developers\n"
         "Cats: Misc\n"
         "Inst: " +
         VersionNumber() +
         "\n"
         "\n"
         "[prog:ZELPHORIA]\n"
         "name = Zelphoria\n"
         "cmd = %s/zelphoria%. --stdio --caller-terminal %> %f\n"
         "settings = XTRN_MULTIUSER | XTRN_NATIVE | XTRN_IO_INTS | XTRN_UTF8\n"
         "type = XTRN_DOOR32\n";
}

}  // namespace

std::optional<Board> BoardNamed(std::string_view word) {
  const std::string lower = AsciiLower(word);
  for (const BoardWord& board : boardWords) {
    if (lower == board.word) return board.board;
  }
  return std::nullopt;
}

std::optional<Board> BoardFileNamed(std::string_view word) {
  const auto board = BoardNamed(word);
  if (board == Board::synchronet || board == Board::enigma) return board;
  return std::nullopt;
}

std::string BoardListText() {
  std::string text;
  for (const BoardWord& board : boardWords) {
    text += std::string(board.word) + std::string(12 - board.word.size(), ' ') +
            std::string(board.name) + "\n";
  }
  return text;
}

bool IsPlainPath(const std::filesystem::path& path) {
  const std::string& text = path.native();
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || IsDigit(byte) ||
           std::string_view("/._-+,@").find(byte) != std::string_view::npos;
  });
}

std::string BoardEntryText(Board board, const DoorPlace& place) {
  std::string text = "Zelphoria on " + std::string(WordOf(board).name) +
                     "\n  The door: " + place.program.string() +
                     "\n  Its data directory: " + place.directory.string() + "\n";
  for (const BoardWay& way : WaysOf(board, place)) {
    text += WayText(way, place, WordOf(board).word);
  }
  return text + NotesOf(board);
}

std::string BoardFileText(Board board, const std::optional<std::filesystem::path>& directory) {
  return board == Board::enigma ? EnigmaFileText(directory) : SynchronetFileText();
}

}  // namespace zelphoria
