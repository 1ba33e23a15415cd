#include "data/ad_store_file.h"

#include <cmath>
#include <memory>
#include <utility>

#include "data/node_directory.h"
#include "data/store_lock.h"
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

enum class RecordRead { read, endOfStore, damaged };

bool IsWholeNumberIn(double value, int low, int high) {
  return value >= low && value <= high && value == std::floor(value);
}

// Reads the record at `position` into its category.
RecordRead ReadRecord(TextReader& reader, int position, AdCategory& ads) {
  // The store was written for fewer categories than the table now has; an
  // editor may have left a blank line after its last record.
  if (reader.RestIsBlank()) return RecordRead::endOfStore;
  const auto number = reader.ReadNumberField();
  if (!number) return RecordRead::endOfStore;
  if (*number != position) return RecordRead::damaged;
  const auto count = reader.ReadNumberField();
  if (!count || !IsWholeNumberIn(*count, 0, maxAdsPerCategory)) return RecordRead::damaged;
  ads.adCount = static_cast<int>(*count);
  for (int s = 1; s <= ads.adCount; ++s) {
    for (int f = 1; f <= adFieldCount; ++f) {
      auto line = reader.ReadLine();
      if (!line) return RecordRead::damaged;
      ads.slot(s).field(f) = std::move(*line);
    }
  }
  const auto terminator = reader.ReadField();
  if (!terminator || *terminator != recordTerminator) return RecordRead::damaged;
  return RecordRead::read;
}

enum class StoreRead {
  whole,     // every byte of the file is in the store, or is blank
  withTail,  // records of further categories, or other lines, follow the last one
  damaged,
};

// After the records: only blanks, line ends and end-of-file bytes.
bool IsBlankTail(std::string_view rest) {
  return rest.find_first_not_of(" \t\r\n\x1a") == std::string_view::npos;
}

// Fills the store's categories 1 to categoryCount; `records` tells how many
// records the bytes held.
StoreRead ReadAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store,
                      int& records) {
  TextReader reader(bytes);
  records = 0;
  for (int p = 1; p <= categories.categoryCount; ++p) {
    switch (ReadRecord(reader, p, store.category(p))) {
      case RecordRead::read:
        records = p;
        break;
      case RecordRead::endOfStore:
        return StoreRead::whole;
      case RecordRead::damaged:
        return StoreRead::damaged;
    }
  }
  return IsBlankTail(bytes.substr(reader.position())) ? StoreRead::whole : StoreRead::withTail;
}

// A missing or damaged store is replaced under the lock, so that a store
// another door saved since it was read is never overwritten.
void ReplaceDamagedStore(const NodeDirectory& files, const CategoryTable& categories,
                         const FileStamp& seen) {
  const StoreLock lock(files.RealPath(adStoreFileName), storeLockTimeoutSeconds);
  // Changed meanwhile, or the lock lost: the start-up reads it again.
  if (files.Stamp(adStoreFileName) != seen || !lock.StillGuardsTheStore()) return;
  // Every ad of a damaged store is kept in the backup before it is emptied.
  if (seen.exists) files.KeepBackup(adStoreFileName);
  WriteEmptyAdStore(files, categories);
}

}  // namespace

bool ParseAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store) {
  int records = 0;
  return ParseAdStore(bytes, categories, store, records);
}

bool ParseAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store,
                  int& records) {
  return ReadAdStore(bytes, categories, store, records) != StoreRead::damaged;
}

bool HoldsMoreThanItsCategories(std::string_view bytes, const CategoryTable& categories) {
  const auto scratch = std::make_unique<AdStore>();
  int records = 0;
  return ReadAdStore(bytes, categories, *scratch, records) == StoreRead::withTail;
}

LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories,
                       AdStore& store) {
  FileStamp stamp;
  return LoadAdStore(files, categories, store, stamp);
}

LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories, AdStore& store,
                       FileStamp& stamp) {
  store = AdStore{};
  const FileContents contents = files.ReadStampedFile(adStoreFileName);
  if (contents.bytes && ParseAdStore(*contents.bytes, categories, store)) {
    stamp = contents.stamp;
    return LoadResult::loaded;
  }
  store = AdStore{};
  ReplaceDamagedStore(files, categories, contents.stamp);
  return LoadResult::defaultsWritten;
}

void WriteEmptyAdStore(const NodeDirectory& files, const CategoryTable& categories) {
  TextWriter writer;
  for (int c = 1; c <= categories.categoryCount; ++c) {
    WriteRecordHeader(writer, c, 0);
    writer.WriteLine(recordTerminator);
  }
  files.WriteFile(adStoreFileName, writer.bytes());
}

FileStamp SaveAdStore(const NodeDirectory& files, const CategoryTable& categories,
                      const AdStore& store, const std::function<void()>& beforeRename) {
  TextWriter writer;
  for (int c = 1; c <= categories.categoryCount; ++c) WriteRecord(writer, c, store.category(c));
  return files.WriteFile(adStoreFileName, writer.bytes(), beforeRename);
}

}  // namespace zelphoria
