#include "fuzz/fuzz_targets.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include "data/ad_store_file.h"
#include "data/category_file.h"
#include "data/language_file.h"
#include "data/node_directory.h"
#include "door/door_settings.h"
#include "door/drop_file.h"
#include "full_store.h"
#include "fuzz/fresh_directory.h"
#include "terminal/cursor_report.h"
#include "terminal/plain_text_line.h"
#include "terminal/telnet.h"
#include "terminal/utf8_caller_line.h"

namespace zelphoria::fuzz {
namespace {

std::string Read(const NodeDirectory& files, const std::string& name) {
  return files.ReadFile(name).value_or("<unreadable>");
}

// A loaded file is left as it was, kept in a backup only when `keptLoaded`
// (it was read cut short); a replaced one is kept whole in the first
// backup, and the defaults written in its place load at once, so the
// start-up does not go round again.
std::string CheckOperatorBytesKept(const FreshDirectory& dir, const std::string& name,
                                   std::string_view input, LoadResult result,
                                   const std::function<LoadResult()>& loadAgain,
                                   bool keptLoaded = false) {
  const NodeDirectory files(dir.path());
  const std::string backup = name + ".bad";
  if (result == LoadResult::loaded) {
    const std::vector<std::string> left =
        keptLoaded ? std::vector<std::string>{name, backup} : std::vector<std::string>{name};
    if (dir.Names() != left) return "a loaded file left other files than expected";
    if (Read(files, name) != input) return "a loaded file was changed";
    if (keptLoaded && Read(files, backup) != input) return "the backup does not hold the input";
    return "";
  }
  if (dir.Names() != std::vector<std::string>{name, backup}) {
    return "a replaced file left other files than itself and one backup";
  }
  if (Read(files, backup) != input) return "the backup does not hold the input";
  if (loadAgain() != LoadResult::loaded) return "the defaults written do not load";
  return "";
}

std::string CheckStoreShape(const AdStore& store) {
  for (int c = 1; c <= maxCategories; ++c) {
    const AdCategory& ads = store.category(c);
    if (ads.adCount < 0 || ads.adCount > maxAdsPerCategory) return "an ad count out of range";
    for (int s = ads.adCount + 1; s <= maxAdsPerCategory; ++s) {
      for (int f = 1; f <= adFieldCount; ++f) {
        if (!ads.slot(s).field(f).empty()) return "a slot above the ad count is not blank";
      }
    }
  }
  return "";
}

// What was loaded saves and loads back to the same ads, and saving that
// again gives the same bytes.
std::string CheckStoreRoundTrip(const CategoryTable& categories, const AdStore& loaded) {
  FreshDirectory dir(adStoreFileName, "");
  const NodeDirectory files(dir.path());
  SaveAdStore(files, categories, loaded);
  const std::string saved = Read(files, adStoreFileName);
  AdStore again;
  if (LoadAdStore(files, categories, again) != LoadResult::loaded)
    return "a saved store is damaged";
  if (again != loaded) return "a saved store loads other ads";
  SaveAdStore(files, categories, again);
  if (Read(files, adStoreFileName) != saved) return "saving a loaded store changes its bytes";
  return "";
}

// Failures the door would report are faults here: the directory is fresh and
// writable.
std::string Guarded(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    return std::string("exception: ") + error.what();
  }
}

}  // namespace

std::string FuzzLoadLanguageTable(std::string_view input) {
  return Guarded([&] {
    FreshDirectory dir(languageFileName, input);
    const NodeDirectory files(dir.path());
    LanguageTable table;
    const LoadResult result = LoadLanguageTable(files, table);
    return CheckOperatorBytesKept(dir, languageFileName, input, result,
                                  [&] { return LoadLanguageTable(files, table); });
  });
}

std::string FuzzLoadCategoryTable(std::string_view input) {
  return Guarded([&] {
    FreshDirectory dir(categoryFileName, input);
    const NodeDirectory files(dir.path());
    CategoryTable table;
    const LoadResult result = LoadCategoryTable(files, table);
    if (table.categoryCount < 0 || table.categoryCount > maxCategories) {
      return std::string("a category count out of range");
    }
    return CheckOperatorBytesKept(dir, categoryFileName, input, result,
                                  [&] { return LoadCategoryTable(files, table); });
  });
}

std::string FuzzLoadAdStore(std::string_view input) {
  return Guarded([&] {
    FreshDirectory dir(adStoreFileName, input);
    const NodeDirectory files(dir.path());
    const CategoryTable categories = bench::FullCategories();
    AdStore store;
    const LoadResult result = LoadAdStore(files, categories, store);
    if (std::string shape = CheckStoreShape(store); !shape.empty()) return shape;
    if (result == LoadResult::loaded) {
      if (std::string trip = CheckStoreRoundTrip(categories, store); !trip.empty()) return trip;
    }
    // Lines longer than a door writes are read cut and kept in a backup;
    // only a store that holds more than a save writes back has them.
    const bool kept = dir.Names().size() > 1 && HoldsMoreThanItsCategories(input, categories);
    return CheckOperatorBytesKept(
        dir, adStoreFileName, input, result, [&] { return LoadAdStore(files, categories, store); },
        kept);
  });
}

namespace {

// What a drop file gives in any format is fit for the screens and the
// store: names without control bytes, and minutes within a day. A failure
// says why.
std::string CheckDropRead(const DropFileRead& read) {
  if (!read.drop) return read.failure.empty() ? "a failure without a reason" : "";
  for (const std::string* name : {&read.drop->userName, &read.drop->sysopName}) {
    for (const char byte : *name) {
      const auto value = static_cast<unsigned char>(byte);
      if (value < 32 || value == 127) return "a name holds a control byte";
    }
  }
  const auto minutes = read.drop->minutesLeft;
  if (minutes && (*minutes < 1 || *minutes > 24 * 60)) return "minutes left out of range";
  return "";
}

}  // namespace

std::string FuzzReadDropFile(std::string_view input) {
  return Guarded([&]() -> std::string {
    FreshDirectory dir(dropFileName, input);
    const NodeDirectory files(dir.path());
    if (auto check = CheckDropRead(ReadNodeDropFile(files)); !check.empty()) return check;
    // The directory search finds the same file.
    if (auto check = CheckDropRead(ReadDropFileAt(dir.path())); !check.empty()) return check;
    if (dir.Names() != std::vector<std::string>{dropFileName}) return "reading left other files";
    if (Read(files, dropFileName) != input) return "reading changed the drop file";
    // The same bytes in every format a name gives, and in the one their
    // content picks for a file of another name.
    for (const DropFormat format : {DropFormat::door32, DropFormat::doorSys, DropFormat::dorinfo}) {
      if (auto check = CheckDropRead(ReadDropBytes(format, input, true)); !check.empty()) {
        return std::string(FormatName(format)) + ": " + check;
      }
    }
    return CheckDropRead(ReadDropBytes(FormatOfContent(input), input, false));
  });
}

// A fault is at a line the file has and says what is wrong, and gives no
// settings; a sound file gives at most one setting a line. Line ends do not
// count: the same lines with CR LF read the same.
std::string FuzzParseDoorSettings(std::string_view input) {
  const ParsedSettings parsed = ParseDoorSettings(input);
  const auto ends = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
  const std::size_t lines = ends + (input.empty() || input.back() == '\n' ? 0 : 1);
  if (parsed.fault) {
    if (parsed.fault->line < 1 || parsed.fault->line > lines)
      return "a fault at no line of the file";
    if (parsed.fault->what.empty()) return "a fault that says nothing";
    if (!(parsed.settings == DoorSettings{})) return "a file with a fault gave settings";
  } else if (static_cast<std::size_t>(SettingsGiven(parsed.settings)) > lines) {
    return "more settings than lines";
  }
  if (input.find('\r') != std::string_view::npos) return "";
  std::string withCrLf;
  for (const char byte : input)
    withCrLf += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
  const ParsedSettings again = ParseDoorSettings(withCrLf);
  if (!(again.settings == parsed.settings)) return "CR LF gave other settings";
  if (again.fault.has_value() != parsed.fault.has_value() ||
      (again.fault &&
       (again.fault->line != parsed.fault->line || again.fault->what != parsed.fault->what))) {
    return "CR LF gave another fault";
  }
  return "";
}

namespace {

// The keys a UTF-8 caller's bytes give.
std::string TypedKeys(std::string_view bytes) {
  Utf8Input input;
  std::string keys;
  for (const char byte : bytes) {
    if (const auto key = input.Take(static_cast<unsigned char>(byte))) {
      keys.push_back(static_cast<char>(*key));
    }
  }
  return keys;
}

std::string Ascii(std::string_view bytes) {
  std::string ascii;
  for (const char byte : bytes) {
    if (byte == 127) {
      ascii.push_back('\b');
    } else if (static_cast<unsigned char>(byte) < 128) {
      ascii.push_back(byte);
    }
  }
  return ascii;
}

}  // namespace

// As typed: every ASCII byte is a key, in order, whatever broken UTF-8 is
// around it. As sent: what the door sends, typed back, gives the door's
// bytes again, with the cursor home after each clear.
std::string FuzzUtf8CallerLine(std::string_view input) {
  const std::string keys = TypedKeys(input);
  if (Ascii(keys) != Ascii(input)) return "an ASCII key was lost, added or moved";
  std::string expected;
  for (std::size_t at = 0; at < input.size(); ++at) {
    expected.push_back(input[at] == 127 ? '\b' : input[at]);
    if (input.substr(0, at + 1).ends_with("\x1b[2J")) expected += "\x1b[H";
  }
  Utf8Output output;
  std::string sent;
  // Written in two parts, as a clear may be split between two writes.
  const std::size_t half = input.size() / 2;
  sent += output.Translate(input.substr(0, half));
  sent += output.Translate(input.substr(half));
  if (TypedKeys(sent) != expected) return "the door's bytes do not come back from the line";
  // A terminal without ANSI gets printable ASCII, CR, LF and BS only.
  PlainTextOutput plain;
  const std::string printed =
      plain.Translate(input.substr(0, half)) + plain.Translate(input.substr(half));
  for (const char byte : printed) {
    if ((byte < ' ' || byte > '~') && byte != '\r' && byte != '\n' && byte != '\b') {
      return "the plain text holds a byte a terminal without ANSI cannot take";
    }
  }
  return "";
}

namespace {

// The input read again as the reads of a connection: each 1 to 16 bytes
// long, the lengths drawn from `sizes` in turn.
TelnetReceived TakeInReads(std::string_view stream, std::string_view sizes) {
  TelnetDecoder decoder;
  TelnetReceived all;
  std::size_t at = 0;
  for (std::size_t read = 0; at < stream.size(); ++read) {
    const std::size_t length =
        sizes.empty() ? 1 : 1 + static_cast<unsigned char>(sizes[read % sizes.size()]) % 16;
    const TelnetReceived part = decoder.Take(stream.substr(at, length));
    all.keys += part.keys;
    all.replies += part.replies;
    at += length;
  }
  return all;
}

// Replies are whole negotiations, no more bytes than came in, and a request
// for an option the door does not offer is refused once at most (but for
// the door's timing mark, each request for which is answered). What the
// door asks of the caller (binary; the terminal's type and window size when
// it asks the terminal) may be turned on and off again as often as the
// caller likes.
std::string CheckReplies(const std::string& replies, std::size_t received,
                         bool askTerminal = false) {
  if (replies.size() > received) return "more replies than bytes received";
  if (replies.size() % 3 != 0) return "a reply is not a whole negotiation";
  bool refused[2][256] = {};
  for (std::size_t at = 0; at < replies.size(); at += 3) {
    const auto verb = static_cast<unsigned char>(replies[at + 1]);
    const auto option = static_cast<unsigned char>(replies[at + 2]);
    if (static_cast<unsigned char>(replies[at]) != telnet::iac || verb < telnet::will ||
        verb == telnet::iac) {
      return "a reply is not a negotiation";
    }
    const bool doorOffers =
        option == telnet::echo || option == telnet::suppressGoAhead || option == telnet::binary;
    if (verb == telnet::wont && !doorOffers && option != telnet::timingMark) {
      if (refused[0][option]) return "a request refused twice";
      refused[0][option] = true;
    }
    const bool doorAsks =
        option == telnet::binary ||
        (askTerminal && (option == telnet::terminalType || option == telnet::windowSize));
    if (verb == telnet::dont && !doorAsks) {
      if (refused[1][option]) return "a request refused twice";
      refused[1][option] = true;
    }
  }
  return "";
}

// Reads a script from the fuzzer's bytes; 0 once they run out.
class ScriptReader {
 public:
  explicit ScriptReader(std::string_view bytes) : bytes_(bytes) {}
  bool more() const { return at_ < bytes_.size(); }
  unsigned char Next() { return more() ? static_cast<unsigned char>(bytes_[at_++]) : 0; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

void AppendNegotiation(ScriptReader& script, std::string& stream) {
  stream.push_back(static_cast<char>(telnet::iac));
  stream.push_back(static_cast<char>(telnet::will + script.Next() % 4));
  stream.push_back(static_cast<char>(script.Next()));
}

// A key as a telnet client sends it: 255 doubled, Enter as CR NUL or CR
// LF, maybe with a negotiation between the two.
void AppendKey(ScriptReader& script, unsigned char key, std::string& stream, std::string& keys) {
  keys.push_back(static_cast<char>(key));
  stream.push_back(static_cast<char>(key));
  if (key == telnet::iac) stream.push_back(static_cast<char>(key));
  if (key != '\r') return;
  const unsigned char how = script.Next();
  if (how & 2) AppendNegotiation(script, stream);
  stream.push_back(how & 1 ? '\0' : '\n');
}

// A caller's keys with well-formed telnet around and between them, built
// from the fuzzer's bytes; `keys` gets the keys typed.
std::string TelnetScript(std::string_view input, std::string& keys) {
  ScriptReader script(input);
  std::string stream;
  while (script.more()) {
    switch (script.Next() % 6) {
      case 0:
      case 1:
        AppendKey(script, script.Next(), stream, keys);
        break;
      case 2:
        AppendNegotiation(script, stream);
        break;
      case 3: {  // any other command: no operation, go ahead, a stray SE, ...
        const unsigned char command = script.Next();
        stream.push_back(static_cast<char>(telnet::iac));
        stream.push_back(static_cast<char>(command >= telnet::sb ? 241 : command));
        break;
      }
      case 4: {
        stream.push_back(static_cast<char>(telnet::iac));
        stream.push_back(static_cast<char>(telnet::sb));
        std::string payload(1, static_cast<char>(script.Next()));  // the option
        for (int n = script.Next() % 64; n > 0; --n)
          payload.push_back(static_cast<char>(script.Next()));
        stream += TelnetEncode(payload);
        stream.push_back(static_cast<char>(telnet::iac));
        stream.push_back(static_cast<char>(telnet::se));
        break;
      }
      default:
        for (int n = script.Next() % 32; n > 0; --n) AppendKey(script, script.Next(), stream, keys);
        break;
    }
  }
  return stream;
}

}  // namespace

// Any bytes: the same keys and replies whatever the reads, and nothing
// without bound. A script of keys and telnet: every key arrives, in order.
std::string FuzzTelnetDecoder(std::string_view input) {
  TelnetDecoder decoder;
  const TelnetReceived whole = decoder.Take(input);
  if (whole.keys.size() > input.size()) return "more keys than bytes received";
  if (std::string check = CheckReplies(whole.replies, input.size()); !check.empty()) return check;
  const TelnetReceived inReads = TakeInReads(input, input);
  if (inReads.keys != whole.keys || inReads.replies != whole.replies) {
    return "cutting the reads elsewhere changes what they give";
  }

  // Asking for the terminal changes no key, adds one request for its name
  // at most, and keeps hints of bounded size.
  TelnetDecoder asking(true);
  TelnetReceived asked = asking.Take(input);
  if (asked.keys != whole.keys) return "asking for the terminal changes the keys";
  if (const auto request = asked.replies.find(TelnetTerminalTypeRequest());
      request != std::string::npos) {
    asked.replies.erase(request, TelnetTerminalTypeRequest().size());
  }
  if (asked.replies.find(TelnetTerminalTypeRequest()) != std::string::npos) {
    return "the terminal's name asked for twice";
  }
  if (std::string check = CheckReplies(asked.replies, input.size(), true); !check.empty()) {
    return check;
  }
  if (asking.hints().type.size() > telnet::longestTerminalType) return "a terminal name too long";

  std::string typed;
  const std::string stream = TelnetScript(input, typed);
  const TelnetReceived scripted = TakeInReads(stream, input);
  if (scripted.keys != typed) return "a key typed among telnet was lost, added or moved";
  return CheckReplies(scripted.replies, stream.size());
}

namespace {

// What the scanner makes of the bytes, fed in pieces of 1 to 8 bytes drawn
// from `sizes`; each report is written back as the terminal sent it.
std::string ScannedInPieces(std::string_view input, std::string_view sizes,
                            std::vector<CursorReport>& reports) {
  CursorReportScanner scanner;
  std::string keys;
  std::size_t at = 0;
  for (std::size_t piece = 0; at < input.size(); ++piece) {
    const std::size_t length =
        sizes.empty() ? 1 : 1 + static_cast<unsigned char>(sizes[piece % sizes.size()]) % 8;
    for (const char byte : input.substr(at, length)) {
      if (const auto report = scanner.Take(static_cast<unsigned char>(byte))) {
        reports.push_back(*report);
      }
    }
    keys += scanner.TakeKeys();
    at += length;
  }
  return keys + scanner.TakeAllKeys();
}

}  // namespace

// Any bytes: the same whatever the pieces, no more keys than bytes, and
// only real positions. A script of keys (none with an R, so that no key
// makes a report) among answers: every key arrives in order, every answer
// is a report.
std::string FuzzCursorReportScanner(std::string_view input) {
  std::vector<CursorReport> reports;
  const std::string keys = ScannedInPieces(input, input, reports);
  std::vector<CursorReport> bytewise;
  if (ScannedInPieces(input, {}, bytewise) != keys || bytewise != reports) {
    return "cutting the bytes elsewhere changes what they give";
  }
  if (keys.size() > input.size()) return "more keys than bytes";
  for (const CursorReport& report : reports) {
    if (report.row < 1 || report.column < 1) return "a report of no position";
  }

  std::string typed;
  std::string stream;
  std::vector<CursorReport> answered;
  for (std::size_t at = 0; at < input.size(); ++at) {
    const auto byte = static_cast<unsigned char>(input[at]);
    if (byte % 16 == 0 && at + 2 < input.size()) {
      const CursorReport answer{1 + static_cast<unsigned char>(input[at + 1]),
                                1 + static_cast<unsigned char>(input[at + 2])};
      stream += "\x1b[" + std::to_string(answer.row) + ";" + std::to_string(answer.column) + "R";
      answered.push_back(answer);
      at += 2;
    } else if (byte != 'R') {
      typed.push_back(static_cast<char>(byte));
      stream.push_back(static_cast<char>(byte));
    }
  }
  std::vector<CursorReport> found;
  if (ScannedInPieces(stream, input, found) != typed) return "a key was lost, added or moved";
  if (found != answered) return "an answer was not found as it was sent";
  return "";
}

}  // namespace zelphoria::fuzz
