#include "data/ad_store_file.h"

#include "data/node_directory.h"
#include "data/text_fields.h"

namespace zelphoria {
namespace {

constexpr char recordTerminator[] = ";";

void WriteRecordHeader(TextWriter& writer, int category, int adCount) {
  writer.WriteNumber(category);
  writer.PadToZone();
  writer.WriteNumber(adCount);
  writer.EndLine();
}

void WriteRecord(TextWriter& writer, int category, const AdCategory& ads) {
  WriteRecordHeader(writer, category, ads.adCount);
  for (int s = 1; s <= ads.adCount; ++s) {
    for (int f = 1; f <= adFieldCount; ++f) writer.WriteLine(ads.slot(s).field(f));
  }
  writer.WriteLine(recordTerminator);
}

}  // namespace

void WriteEmptyAdStore(const NodeDirectory& files, const CategoryTable& categories) {
  TextWriter writer;
  for (int c = 1; c <= categories.categoryCount; ++c) {
    WriteRecordHeader(writer, c, 0);
    writer.WriteLine(recordTerminator);
  }
  files.WriteFile(adStoreFileName, writer.bytes());
}

void SaveAdStore(const NodeDirectory& files, const CategoryTable& categories,
                 const AdStore& store) {
  TextWriter writer;
  for (int c = 1; c <= categories.categoryCount; ++c) WriteRecord(writer, c, store.category(c));
  files.WriteFile(adStoreFileName, writer.bytes());
}

}  // namespace zelphoria
