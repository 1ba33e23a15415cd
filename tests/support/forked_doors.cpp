#include "forked_doors.h"

namespace zelphoria::testing {

ForkedDoors::ForkedDoors(const std::filesystem::path& node, int doors,
                         const std::function<int(FakeDoor&, int)>& run) {
  if (::pipe(reports_) != 0) ADD_FAILURE() << "no pipe for the doors' reports";
  for (int d = 0; d < doors; ++d) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(reports_[0]);
      FakeDoor door(node);
      bench::LoadTables(door.context, door.files);
      const int made = run(door, d);
      ::_exit(::write(reports_[1], &made, sizeof made) == sizeof made ? 0 : 1);
    }
    children_.push_back(child);
  }
  ::close(reports_[1]);
}

ForkedDoors::~ForkedDoors() {
  for (const pid_t child : children_) ::waitpid(child, nullptr, 0);
  ::close(reports_[0]);
}

int ForkedDoors::TotalMade() {
  int made = 0;
  for (std::size_t d = 0; d < children_.size(); ++d) {
    int one = 0;
    if (::read(reports_[0], &one, sizeof one) != static_cast<ssize_t>(sizeof one)) {
      ADD_FAILURE() << "a door did not report";
    }
    made += one;
  }
  return made;
}

}  // namespace zelphoria::testing
