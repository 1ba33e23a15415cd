#pragma once
// The README's recipes as a sysop pastes them: its fenced blocks and its
// table rows, with the README's paths put where a test keeps them. A
// recipe that no longer works then fails its test, not a sysop's board.

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace zelphoria::testing {

std::string Readme();

// The first fenced block after `marker`: its text, without the fences;
// empty when there is none.
std::string ReadmeBlockAfter(const std::string& marker);

// `text` with every `from` of `replacements` turned into its `to`, in order.
std::string Placed(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& replacements);

// The PATH of a board whose shell finds the built door as `zelphoria`.
std::string PathToTheDoor();

}  // namespace zelphoria::testing
