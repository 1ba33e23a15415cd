#pragma once
// Bodies of the fuzz targets: each takes arbitrary bytes as its file in a
// fresh directory, loads it, and checks that the operator's bytes survive;
// the caller-line and telnet targets take them as bytes on the caller's
// line.
// They are ordinary functions so that the libFuzzer executables and the seed
// corpus test share them.

#include <string>
#include <string_view>

namespace zelphoria::fuzz {

// Each returns "" when every check held, else what went wrong.
std::string FuzzLoadLanguageTable(std::string_view input);
std::string FuzzLoadCategoryTable(std::string_view input);
std::string FuzzLoadAdStore(std::string_view input);
std::string FuzzReadDropFile(std::string_view input);
// The bytes as the door's settings file.
std::string FuzzParseDoorSettings(std::string_view input);
// The bytes as a UTF-8 caller types them and as the door sends them, to a
// UTF-8 terminal and to one without ANSI.
std::string FuzzUtf8CallerLine(std::string_view input);
// The bytes as a telnet caller's reads, and as a script of keys among telnet.
std::string FuzzTelnetDecoder(std::string_view input);
// The bytes as a caller's answers to cursor questions among typed keys.
std::string FuzzCursorReportScanner(std::string_view input);
// A whole run on the fake host: data files, a drop file and keys from the
// input (the format is in door_session_target.cpp).
std::string FuzzDoorSession(std::string_view input);

}  // namespace zelphoria::fuzz
