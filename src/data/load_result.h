#pragma once

namespace zelphoria {

// What a data-file loader tells the start-up sequence.
enum class LoadResult {
  loaded,           // the table was filled from the file
  defaultsWritten,  // a fresh file was written: start-up must begin again
};

}  // namespace zelphoria
