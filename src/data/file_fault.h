#pragma once
// What a reading of a data file's bytes finds wrong with them, for a look
// at a file that changes nothing.

#include <cstddef>
#include <string>

namespace zelphoria {

struct FileFault {
  std::string reason;        // as the note on a replaced file says it
  std::size_t position = 0;  // the byte where the reading found it
};

}  // namespace zelphoria
