#include "door/caller_terminal_probe.h"

#include <string_view>

namespace zelphoria {

namespace {

// CR to column 1, U+FEFF, and where is the cursor now.
constexpr std::string_view widthQuestion = "\r\xEF\xBB\xBF\x1b[6n";
// As far down and right as the screen goes, and where is that.
constexpr std::string_view sizeQuestion = "\x1b[255B\x1b[255C\x1b[6n";
constexpr std::string_view clearAndHome = "\x1b[2J\x1b[H";

constexpr int widestUtf8Column = 2;

std::optional<CursorReport> Ask(TerminalChannel& channel, CursorReportScanner& scanner,
                                std::string_view question, double seconds) {
  channel.SendRemote(question);
  std::optional<CursorReport> report;
  channel.ReadCaller(seconds, [&](unsigned char byte) {
    report = scanner.Take(byte);
    return report.has_value();
  });
  return report;
}

// The keys typed among the answers, as the terminal's line gives them
// from now on.
std::string KeysFor(CallerTerminal terminal, const std::string& typed) {
  if (terminal != CallerTerminal::utf8) return typed;
  Utf8Input input;
  std::string keys;
  for (const char byte : typed) {
    if (const auto key = input.Take(static_cast<unsigned char>(byte))) {
      keys.push_back(static_cast<char>(*key));
    }
  }
  return keys;
}

std::string Size(const CursorReport& corner) {
  return std::to_string(corner.column) + "x" + std::to_string(corner.row);
}

}  // namespace

CallerTerminalFound AskCallerTerminal(TerminalChannel& channel, const DropInfo& drop,
                                      double answerSeconds) {
  CallerTerminalFound found;
  found.dropFileSaysNoAnsi = drop.noAnsi;
  found.waitedSeconds = answerSeconds;
  CursorReportScanner scanner;
  found.position = Ask(channel, scanner, widthQuestion, answerSeconds);
  if (found.position) {
    found.how = CallerTerminalFound::How::answer;
    found.terminal =
        found.position->column <= widestUtf8Column ? CallerTerminal::utf8 : CallerTerminal::cp437;
    found.screenSize = Ask(channel, scanner, sizeQuestion, answerSeconds);
  } else {
    found.how = CallerTerminalFound::How::noAnswer;
    found.terminal = drop.noAnsi ? CallerTerminal::ascii : CallerTerminal::cp437;
  }
  // The wipe goes out as it is, before the line speaks to the terminal
  // found. A terminal without ANSI has nothing to clear: a new line leaves
  // the questions' bytes behind.
  const bool plain = found.how == CallerTerminalFound::How::noAnswer && drop.noAnsi;
  channel.SendRemote(plain ? std::string_view("\n") : clearAndHome);
  channel.UseCallerTerminal(found.terminal);
  channel.KeepCallerKeys(KeysFor(found.terminal, scanner.TakeAllKeys()));
  return found;
}

std::string CallerTerminalEvent(const CallerTerminalFound& found,
                                const CallerTerminalHints& hints) {
  std::string event = "caller's terminal: " + CallerTerminalWord(found.terminal);
  switch (found.how) {
    case CallerTerminalFound::How::answer:
      event += ", by its answer (column " + std::to_string(found.position->column) + ")";
      event += found.screenSize ? ", screen " + Size(*found.screenSize) : ", no size";
      break;
    case CallerTerminalFound::How::noAnswer: {
      const auto milliseconds = static_cast<long>(found.waitedSeconds * 1000.0 + 0.5);
      event += ", no answer within " + std::to_string(milliseconds) + " ms, by the drop file (" +
               (found.dropFileSaysNoAnsi ? "no ANSI" : "ANSI") + ")";
      break;
    }
    case CallerTerminalFound::How::setting:
      event += ", by the option";
      break;
    case CallerTerminalFound::How::dropFile:
      event += ", by the drop file (no ANSI)";
      break;
    case CallerTerminalFound::How::defaulted:
      event += ", the default";
      break;
  }
  if (!hints.type.empty()) event += "; telnet terminal type " + hints.type;
  if (hints.width > 0 || hints.height > 0) {
    event += "; telnet window " + std::to_string(hints.width) + "x" + std::to_string(hints.height);
  }
  return event;
}

}  // namespace zelphoria
