#pragma once
// The door's entry for each board of today, filled with where the door and
// its data files are: what to choose in the board's door editor, the
// command line, and the script where the board wants one; and the entry
// files a release archive carries for the boards that install from one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelphoria {

enum class Board { synchronet, mystic, enigma, wwiv, maximus, magicka, talisman, vision3 };

// The board of a word (synchronet, mystic, enigma, wwiv, maximus, magicka,
// talisman, vision3; any case); nullopt for any other.
std::optional<Board> BoardNamed(std::string_view word);
// The boards whose entry comes as a file of an archive: synchronet, enigma.
std::optional<Board> BoardFileNamed(std::string_view word);

// Where the door is: the program's real path and its data directory, both
// absolute.
struct DoorPlace {
  std::filesystem::path program;
  std::filesystem::path directory;
};

// The name of the settings file in the data directory.
inline constexpr std::string_view settingsFileName = "zelphoria.conf";

// What --board list prints: each board's word and name, one a line.
std::string BoardListText();

// A path the boards' command lines take as it is: letters, digits and
// / . _ - + , @ alone (no blank, quote, %, { or $ that a board or a shell
// takes for its own).
bool IsPlainPath(const std::filesystem::path& path);

// The entry for `board` at `place`, whose paths are plain.
std::string BoardEntryText(Board board, const DoorPlace& place);

// The entry file of an archive unpacked into a directory of its own, the
// door's program in it: Synchronet's install-xtrn.ini, or ENiGMA½'s menu
// entry (its directory `directory`, else one for the sysop to put in).
std::string BoardFileText(Board board, const std::optional<std::filesystem::path>& directory);

}  // namespace zelphoria
