#pragma once
// The sysop's --check: the three data files read as a door reads them, and
// the settings file when there is one, with nothing written, kept or
// replaced.

#include <string>

namespace zelphoria {

class NodeDirectory;
struct CategoryTable;

struct DataFilesCheck {
  bool sound = false;  // all three are, and the settings file if any
  std::string report;  // one paragraph a file
};

DataFilesCheck CheckDataFiles(const NodeDirectory& files);
// The store alone, read against `categories`: its paragraph of the report.
DataFilesCheck CheckAdStoreFile(const NodeDirectory& files, const CategoryTable& categories);

}  // namespace zelphoria
