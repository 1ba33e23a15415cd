#include "data/ad_store_file.h"

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "base/text_fields.h"
#include "data/damaged_file.h"
#include "data/node_directory.h"
#include "data/store_lock.h"
#include "data/store_transaction.h"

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

// The longest lines a door writes into a store: an author is the caller's
// name from a drop file, which is never longer than the drop file; a text
// line is at most 38 keys of at most two bytes (byte 0 and a scan code from
// the console), and a date ten bytes. Every line of the store is sent to
// each caller who views it, so a longer one is cut: to the author's bound,
// or, with room to spare for lines edited by hand, to 256 bytes.
constexpr std::size_t maxAuthorBytes = maxDropFileBytes;
constexpr std::size_t maxAdLineBytes = 256;

std::size_t MaxFieldBytes(int field) { return field == 1 ? maxAuthorBytes : maxAdLineBytes; }

// What reading a store found.
struct StoreRead {
  std::string damage;  // why the store cannot be used; "" when it can
  bool cutLines = false;
  bool tail = false;  // records of further categories, or other lines, after the last one
  int records = 0;    // the categories whose records the bytes held
  // Where the reading found the damage, the first line it cut, the tail.
  std::size_t damageAt = 0;
  std::size_t cutAt = 0;
  std::size_t tailAt = 0;
};

enum class RecordRead { read, endOfStore, damaged };

bool IsWholeNumberIn(double value, int low, int high) {
  return value >= low && value <= high && value == std::floor(value);
}

// Reads the record at `position` into its category.
RecordRead ReadRecord(TextReader& reader, int position, AdCategory& ads, StoreRead& found) {
  const auto record = [position] { return "the record of category " + std::to_string(position); };
  // The store was written for fewer categories than the table now has; an
  // editor may have left a blank line after its last record.
  if (reader.RestIsBlank()) return RecordRead::endOfStore;
  found.damageAt = reader.position();
  const auto number = reader.ReadNumberField();
  if (!number) return RecordRead::endOfStore;
  if (*number != position) {
    found.damage = record() + " is not numbered " + std::to_string(position);
    return RecordRead::damaged;
  }
  const auto count = reader.ReadNumberField();
  if (!count || !IsWholeNumberIn(*count, 0, maxAdsPerCategory)) {
    found.damage = record() + " has no ad count from 0 to " + std::to_string(maxAdsPerCategory);
    return RecordRead::damaged;
  }
  ads.adCount = static_cast<int>(*count);
  for (int s = 1; s <= ads.adCount; ++s) {
    for (int f = 1; f <= adFieldCount; ++f) {
      found.damageAt = reader.position();
      auto line = reader.ReadLine();
      if (!line) {
        found.damage = "the file ends inside " + record();
        return RecordRead::damaged;
      }
      if (line->size() > MaxFieldBytes(f)) {
        line->resize(MaxFieldBytes(f));
        if (!found.cutLines) found.cutAt = found.damageAt;
        found.cutLines = true;
      }
      ads.slot(s).field(f) = std::move(*line);
    }
  }
  found.damageAt = reader.position();
  const auto terminator = reader.ReadField();
  if (!terminator || *terminator != recordTerminator) {
    found.damage =
        record() + " does not end where its count of " + std::to_string(ads.adCount) + " ads says";
    return RecordRead::damaged;
  }
  return RecordRead::read;
}

// After the records: only blanks, line ends and end-of-file bytes, also
// past the first end-of-file byte, where a reader stops.
bool IsBlankTail(const TextReader& reader, std::string_view bytes) {
  const std::size_t endOfData = bytes.find('\x1a');
  const std::string_view past = endOfData == std::string_view::npos ? "" : bytes.substr(endOfData);
  return reader.RestIsBlank() && past.find_first_not_of(" \t\r\n\x1a") == std::string_view::npos;
}

// Fills the store's categories 1 to categoryCount.
StoreRead ReadAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store) {
  TextReader reader(bytes, LineEnds::asSaved);
  StoreRead found;
  for (int p = 1; p <= categories.categoryCount; ++p) {
    const RecordRead read = ReadRecord(reader, p, store.category(p), found);
    if (read == RecordRead::damaged) return found;
    // A store written for fewer categories ends early, undamaged.
    if (read == RecordRead::endOfStore) break;
    found.records = p;
  }
  found.tail = !IsBlankTail(reader, bytes);
  found.tailAt = reader.position();
  return found;
}

// What makes the store read as `contents` unusable; "" when nothing does.
std::string StoreDamage(const FileContents& contents, const CategoryTable& categories) {
  if (!contents.bytes) return CannotBeRead(contents.error);
  const auto scratch = std::make_unique<AdStore>();
  const std::string damage = ReadAdStore(*contents.bytes, categories, *scratch).damage;
  return damage.empty() ? "" : "is damaged (" + damage + ")";
}

// A missing or damaged store is replaced under the lock, and only when it
// is still so there: a store another door saved since it was read is
// never overwritten. The start-up reads the store again either way.
void ReplaceDamagedStore(const NodeDirectory& files, const CategoryTable& categories,
                         const std::function<void()>& whileWaiting) {
  const StoreChange replaced =
      StoreTransaction(files, categories, DamagedStore::replaceWithEmpty, nullptr)
          .Run({}, {storeLockTimeoutSeconds, whileWaiting});
  if (replaced.busy) throw StoreBusy(replaced.busyReport);
}

// The next save writes the cut lines; their whole bytes stay in a backup.
void KeepStoreWithCutLines(const NodeDirectory& files, const FileStamp& seen) {
  if (files.Stamp(adStoreFileName) != seen) return;
  KeepDamagedFile(files, adStoreFileName, cutLinesDamage, CutLinesNote());
}

}  // namespace

void KeepDamagedStore(const NodeDirectory& files, const FileContents& contents,
                      const CategoryTable& categories, const std::string& replacement) {
  KeepDamagedFile(files, adStoreFileName, StoreDamage(contents, categories), replacement);
}

void RefuseDamagedStore(const NodeDirectory& files, const FileContents& contents,
                        const CategoryTable& categories) {
  if (!contents.bytes) {
    RefuseFile(files, adStoreFileName, CannotBeRead(contents.error));
  }
  const auto scratch = std::make_unique<AdStore>();
  const AdStoreFindings found = ExamineAdStore(*contents.bytes, categories, *scratch);
  RefuseFile(files, adStoreFileName, DamagedAtLine(*contents.bytes, found.damage.value()));
}

bool ParseAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store) {
  int records = 0;
  return ParseAdStore(bytes, categories, store, records);
}

bool ParseAdStore(std::string_view bytes, const CategoryTable& categories, AdStore& store,
                  int& records) {
  const StoreRead found = ReadAdStore(bytes, categories, store);
  records = found.records;
  return found.damage.empty();
}

AdStoreFindings ExamineAdStore(std::string_view bytes, const CategoryTable& categories,
                               AdStore& store) {
  const StoreRead found = ReadAdStore(bytes, categories, store);
  AdStoreFindings findings;
  if (!found.damage.empty()) findings.damage = FileFault{found.damage, found.damageAt};
  if (found.cutLines) findings.cutLineAt = found.cutAt;
  if (found.tail) findings.tailAt = found.tailAt;
  findings.records = found.records;
  return findings;
}

std::string CutLinesNote() {
  return "they are read cut to " + std::to_string(maxAdLineBytes) + " bytes, an author to " +
         std::to_string(maxAuthorBytes);
}

std::string RecordsCounted(int records) {
  return "the records of " + std::to_string(records) + (records == 1 ? " category" : " categories");
}

std::string WhatASaveDrops(std::string_view bytes, const CategoryTable& categories) {
  const auto scratch = std::make_unique<AdStore>();
  const StoreRead found = ReadAdStore(bytes, categories, *scratch);
  if (!found.damage.empty()) return "";
  const std::string tail =
      "more than " + RecordsCounted(found.records) + ", from line " +
      std::to_string(TextReader(bytes, LineEnds::asSaved).LineOf(found.tailAt));
  if (found.cutLines && found.tail) return std::string(cutLinesDamage) + " and " + tail;
  if (found.cutLines) return cutLinesDamage;
  return found.tail ? "holds " + tail : "";
}

bool HoldsMoreThanItsCategories(std::string_view bytes, const CategoryTable& categories) {
  return !WhatASaveDrops(bytes, categories).empty();
}

void KeepWhatTheSaveDrops(const NodeDirectory& files, std::string_view bytes,
                          const CategoryTable& categories) {
  const std::string dropped = WhatASaveDrops(bytes, categories);
  if (dropped.empty()) return;
  KeepBeforeASaveDrops(files, adStoreFileName, dropped,
                       "the save writes only what a door reads of it");
}

LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories,
                       AdStore& store) {
  FileStamp stamp;
  return LoadAdStore(files, categories, store, stamp);
}

LoadResult LoadAdStore(const NodeDirectory& files, const CategoryTable& categories, AdStore& store,
                       FileStamp& stamp, const std::function<void()>& whileWaiting) {
  store = AdStore{};
  const FileContents contents = files.ReadStampedFile(adStoreFileName);
  if (contents.bytes) {
    const StoreRead found = ReadAdStore(*contents.bytes, categories, store);
    if (found.damage.empty()) {
      if (found.cutLines) KeepStoreWithCutLines(files, contents.stamp);
      stamp = contents.stamp;
      return LoadResult::loaded;
    }
  }
  store = AdStore{};
  ReplaceDamagedStore(files, categories, whileWaiting);
  return LoadResult::defaultsWritten;
}

FileStamp SaveAdStore(const NodeDirectory& files, const CategoryTable& categories,
                      const AdStore& store, const std::function<void()>& beforeRename) {
  TextWriter writer;
  for (int c = 1; c <= categories.categoryCount; ++c) WriteRecord(writer, c, store.category(c));
  return files.WriteFile(adStoreFileName, writer.bytes(), beforeRename);
}

}  // namespace zelphoria
