#include "readme_recipes.h"

#include "target_programs.h"

namespace zelphoria::testing {

std::string Readme() {
  return ReadWholeFile(std::filesystem::path(ZELPHORIA_SOURCE_DIR) / "README.md");
}

std::string ReadmeBlockAfter(const std::string& marker) {
  const std::string readme = Readme();
  const std::size_t at = readme.find(marker);
  const std::size_t fence = at == std::string::npos ? at : readme.find("```", at + marker.size());
  const std::size_t begin = fence == std::string::npos ? fence : readme.find('\n', fence);
  const std::size_t end = begin == std::string::npos ? begin : readme.find("\n```", begin);
  if (end == std::string::npos) return "";
  return readme.substr(begin + 1, end - begin);
}

std::string Placed(std::string text,
                   const std::vector<std::pair<std::string, std::string>>& replacements) {
  for (const auto& [from, to] : replacements) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::string PathToTheDoor() {
  std::string path = "PATH=";
  return path.append(DoorDirectory().string()).append(":/usr/bin:/bin");
}

}  // namespace zelphoria::testing
