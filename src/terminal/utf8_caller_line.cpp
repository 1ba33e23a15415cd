#include "terminal/utf8_caller_line.h"

#include <utility>

#include "base/characters.h"
#include "base/cp437.h"
#include "base/keys.h"
#include "terminal/plain_text_line.h"

namespace zelphoria {

namespace {

constexpr std::string_view clearScreen = "\x1b[2J";
constexpr std::string_view cursorHome = "\x1b[H";
// 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and up would lie beyond U+10FFFF.
bool StartsCharacter(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

// A line used through a wrapper that must not close it.
class BorrowedLine : public CallerLine {
 public:
  explicit BorrowedLine(CallerLine& line) : line_(line) {}
  void Write(std::string_view bytes) override { line_.Write(bytes); }
  std::optional<unsigned char> ReadByte() override { return line_.ReadByte(); }
  std::string name() const override { return line_.name(); }

 private:
  CallerLine& line_;
};

}  // namespace

CallerTerminalName ParseCallerTerminal(std::string_view value) {
  const std::string lower = AsciiLower(value);
  if (lower == "utf8" || lower == "utf-8") return {CallerTerminal::utf8, ""};
  if (lower == "cp437") return {CallerTerminal::cp437, ""};
  if (lower == "auto") return {CallerTerminal::cp437, "", true};
  // A board's placeholder gives "us-ascii" for a caller without ANSI.
  if (lower == "ascii" || lower == "us-ascii") return {CallerTerminal::ascii, ""};
  std::string refusal = "\"";
  refusal.append(value).append("\" is not known (auto, cp437, utf8 or ascii)");
  return {std::nullopt, refusal};
}

std::string CallerTerminalWord(CallerTerminal terminal) {
  switch (terminal) {
    case CallerTerminal::utf8:
      return "utf8";
    case CallerTerminal::ascii:
      return "ascii";
    case CallerTerminal::cp437:
      break;
  }
  return "cp437";
}

std::string Utf8Output::Translate(std::string_view doorBytes) {
  std::string out;
  out.reserve(doorBytes.size() + doorBytes.size() / 2);
  for (const char c : doorBytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 128) {
      out.push_back(c);
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
    // The count outlives the call: ESC[ at the end of one write leaves 2, and 2J at the start of
    // the next completes the match.
    if (c == clearScreen[clearMatched_]) {
      if (++clearMatched_ == clearScreen.size()) {
        out.append(cursorHome);
        clearMatched_ = 0;
      }
    } else {
      // The byte that breaks a match may itself be an ESC, so ESC ESC[2J still counts as a clear
      // screen.
      clearMatched_ = c == clearScreen[0] ? 1 : 0;
    }
  }
  return out;
}

std::optional<unsigned char> Utf8Input::Take(unsigned char byte) {
  if (!pending_.empty() && !IsUtf8Continuation(byte)) pending_.clear();
  if (pending_.empty()) {
    if (byte == keys::del[0]) return keys::backspace[0];
    if (byte < 128) return byte;
    if (!StartsCharacter(byte)) return std::nullopt;  // no UTF-8 at all
  }
  // For U+00E9 the byte C3 waits here with length 0; A9 then completes it and the key is 130.
  pending_.push_back(static_cast<char>(byte));
  const Utf8Char typed = DecodeUtf8(pending_);
  if (typed.length == 0) return std::nullopt;  // the rest is still to come
  pending_.clear();
  if (typed.length == 1) return std::nullopt;  // overlong, a surrogate, beyond Unicode
  return TypedCharacterKey(typed.character);
}

Utf8CallerLine::Utf8CallerLine(std::unique_ptr<CallerLine> line) : line_(std::move(line)) {}

void Utf8CallerLine::Write(std::string_view bytes) { line_->Write(output_.Translate(bytes)); }

std::optional<unsigned char> Utf8CallerLine::ReadByte() {
  // A byte that yields no key is swallowed and the next one read.
  while (const std::optional<unsigned char> byte = line_->ReadByte()) {
    if (const std::optional<unsigned char> key = input_.Take(*byte)) return key;
  }
  return std::nullopt;
}

Utf8KeysCallerLine::Utf8KeysCallerLine(std::unique_ptr<CallerLine> line) : line_(std::move(line)) {}

std::optional<unsigned char> Utf8KeysCallerLine::ReadByte() {
  while (const std::optional<unsigned char> byte = line_->ReadByte()) {
    if (const std::optional<unsigned char> key = input_.Take(*byte)) return key;
  }
  return std::nullopt;
}

std::unique_ptr<CallerLine> ForCallerTerminal(CallerTerminal terminal,
                                              std::unique_ptr<CallerLine> line) {
  if (!line) return line;
  switch (terminal) {
    case CallerTerminal::utf8:
      return std::make_unique<Utf8CallerLine>(std::move(line));
    case CallerTerminal::ascii:
      return std::make_unique<PlainTextCallerLine>(std::move(line));
    case CallerTerminal::cp437:
      break;
  }
  return line;
}

CallerTerminalLine::CallerTerminalLine(std::unique_ptr<CallerLine> line, CallerTerminal terminal,
                                       bool keysUtf8)
    : line_(std::move(line)), keysUtf8_(keysUtf8) {
  Use(terminal);
}

void CallerTerminalLine::Use(CallerTerminal terminal) {
  std::unique_ptr<CallerLine> line = std::make_unique<BorrowedLine>(*line_);
  // The UTF-8 terminal's line decodes the keys itself.
  if (keysUtf8_ && terminal != CallerTerminal::utf8) {
    line = std::make_unique<Utf8KeysCallerLine>(std::move(line));
  }
  wrapped_ = ForCallerTerminal(terminal, std::move(line));
}

}  // namespace zelphoria
