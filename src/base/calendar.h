#pragma once
// Today's date, for what ages by the day: the ads of the store.

#include <string>

namespace zelphoria {

class Calendar {
 public:
  virtual ~Calendar() = default;
  // The local date as MM-DD-YYYY.
  virtual std::string Today() = 0;
};

}  // namespace zelphoria
