#include "terminal/utf8_caller_line.h"

#include <utility>

#include "text/characters.h"
#include "text/cp437.h"
#include "text/keys.h"

namespace zelphoria {

namespace {

constexpr std::string_view clearScreen = "\x1b[2J";
constexpr std::string_view cursorHome = "\x1b[H";
bool StartsCharacter(unsigned char byte) { return byte >= 0xC2 && byte <= 0xF4; }

}  // namespace

CallerTerminalName ParseCallerTerminal(std::string_view value) {
  const std::string lower = AsciiLower(value);
  if (lower == "utf8" || lower == "utf-8") return {CallerTerminal::utf8, ""};
  if (lower == "cp437") return {CallerTerminal::cp437, ""};
  if (lower == "auto") return {CallerTerminal::cp437, "", true};
  const std::string known = " (auto, cp437, utf8 or utf-8)";
  // A board's placeholder gives it for a plain-ASCII caller; the door has
  // no profile for one yet.
  if (lower == "us-ascii") return {std::nullopt, std::string(value) + " is not known yet" + known};
  std::string refusal = "\"";
  refusal.append(value).append("\" is not known").append(known);
  return {std::nullopt, refusal};
}

std::string CallerTerminalWord(CallerTerminal terminal) {
  return terminal == CallerTerminal::utf8 ? "utf8" : "cp437";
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
    if (c == clearScreen[clearMatched_]) {
      if (++clearMatched_ == clearScreen.size()) {
        out.append(cursorHome);
        clearMatched_ = 0;
      }
    } else {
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
  if (terminal == CallerTerminal::utf8 && line) {
    return std::make_unique<Utf8CallerLine>(std::move(line));
  }
  return line;
}

}  // namespace zelphoria
