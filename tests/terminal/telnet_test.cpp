#include "terminal/telnet.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "door/screens/screens.h"
#include "screen_door.h"

namespace zelphoria::testing {
namespace {

using namespace telnet;

constexpr unsigned char naws = 31;  // window size
constexpr unsigned char nop = 241;
constexpr unsigned char dataMark = 242;
constexpr unsigned char brk = 243;
constexpr unsigned char interruptProcess = 244;
constexpr unsigned char areYouThere = 246;
constexpr unsigned char goAhead = 249;

// Appends byte by byte, so zeros stay in the string. A text literal passed as a char pointer would
// end at its first zero.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
  std::string out;
  for (const unsigned char b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// Negotiation takes three bytes, while the overload below makes the two-byte commands. The number
// of arguments alone picks the form.
std::string Command(unsigned char verb, unsigned char option) { return Bytes({iac, verb, option}); }
// Command(iac) is therefore 255 255, the escaped form of a single key 255.
std::string Command(unsigned char command) { return Bytes({iac, command}); }

// IAC SB option payload IAC SE, with the payload's 255s doubled.
std::string Subnegotiation(unsigned char option, const std::string& payload) {
  // A payload of 0 255 0 goes out as 0 255 255 0. Without the doubling, a 255 followed by se
  // inside the payload would end the subnegotiation early.
  return Bytes({iac, sb, option}) + TelnetEncode(payload) + Bytes({iac, se});
}

using namespace std::string_literals;

// Built with a count, because a string made from the literal "\0" alone would be empty.
const std::string nul(1, '\0');
// Kept as a string so that it can be joined with +. Written inside a longer literal, the hex
// escape would swallow a following letter such as b.
const std::string key255(1, '\xff');

// The name becomes part of the test's name, so it must be unique in its suite and hold letters and
// digits only. Keys and replies are the totals over all reads, in order, and say nothing of which
// read gives them.
struct DecoderCase {
  std::string name;
  std::string received;  // all the caller's bytes
  std::string keys;
  std::string replies;
};

// GoogleTest finds this through the namespace of the argument's type, so it must stay beside the
// struct. Failures then show the case's name and not a dump of its bytes.
void PrintTo(const DecoderCase& c, std::ostream* out) { *out << c.name; }

// Each cut is the offset where a read ends. Cuts must not decrease, and the last must be the full
// length or the tail is never fed. For "abc", the cuts 1, 1, 3 give the reads "a", "" and "bc".
// One decoder takes all the parts, since a new one would forget a command begun in the part
// before.
TelnetReceived TakeInParts(const std::string& received, const std::vector<std::size_t>& cuts) {
  TelnetDecoder decoder;
  TelnetReceived all;
  std::size_t from = 0;
  for (const std::size_t to : cuts) {
    const TelnetReceived part = decoder.Take(std::string_view(received).substr(from, to - from));
    all.keys += part.keys;
    all.replies += part.replies;
    from = to;
  }
  return all;
}

class TelnetDecoderCases : public ::testing::TestWithParam<DecoderCase> {};

// The plain case: if this fails too, the fault isn't in how state is kept between reads.
TEST_P(TelnetDecoderCases, GivesTheKeysAndRepliesInOneRead) {
  TelnetDecoder decoder;
  const TelnetReceived got = decoder.Take(GetParam().received);
  EXPECT_EQ(got.keys, GetParam().keys);
  EXPECT_EQ(got.replies, GetParam().replies);
}

// Every cut into three reads (empty ones included) gives the same; a long
// script is cut into two, which keeps the test quick.
TEST_P(TelnetDecoderCases, GivesTheSameWhereverTheReadsAreCut) {
  const std::string& received = GetParam().received;
  // With n bytes there are (n+1)(n+2)/2 pairs of cuts, 5151 for 100 bytes, and each pair decodes
  // the whole script again.
  const bool threeReads = received.size() <= 100;
  for (std::size_t first = 0; first <= received.size(); ++first) {
    // For a long script, second starts at the full length, so this loop runs once for each first
    // and the third read is empty.
    for (std::size_t second = threeReads ? first : received.size(); second <= received.size();
         ++second) {
      const TelnetReceived got = TakeInParts(received, {first, second, received.size()});
      // ASSERT stops at the first cut that differs; EXPECT would repeat the same failure for
      // thousands of cuts.
      ASSERT_EQ(got.keys, GetParam().keys) << "cut at " << first << " and " << second;
      ASSERT_EQ(got.replies, GetParam().replies) << "cut at " << first << " and " << second;
    }
  }
}

// No command arrives whole here: IAC, the verb and the option each come in a separate read, as do
// CR and the byte after it.
TEST_P(TelnetDecoderCases, GivesTheSameByteByByte) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 1; at <= GetParam().received.size(); ++at) cuts.push_back(at);
  const TelnetReceived got = TakeInParts(GetParam().received, cuts);
  EXPECT_EQ(got.keys, GetParam().keys);
  EXPECT_EQ(got.replies, GetParam().replies);
}

// Width 80 and height 24, two bytes each with the high byte first. None of these may come out as a
// key, not even the zeros.
const std::string windowSize = Subnegotiation(naws, Bytes({0, 80, 0, 24}));

// A fresh decoder acts as if the opening had already been sent, so agreeing to it or refusing it
// is an answer and gets none back. The caller's doIt and dont concern the door's side and are
// answered with will or wont; will and wont concern the caller's side and are answered with doIt
// or dont. After doIt echo (silent), dont echo gives wont echo, and a second doIt echo gives will
// echo. The option byte counts towards longestSubnegotiation: with one less than that many x's
// after it, the following "ab" are keys.
INSTANTIATE_TEST_SUITE_P(
    Negotiation, TelnetDecoderCases,
    ::testing::Values(
        DecoderCase{"AcceptingTheOpeningGetsNoReply",
                    Command(doIt, echo) + Command(doIt, suppressGoAhead) + Command(doIt, binary) +
                        Command(will, binary) + "a",
                    "a", ""},
        DecoderCase{"RefusingTheOpeningGetsNoReply",
                    Command(dont, echo) + Command(dont, suppressGoAhead) + Command(dont, binary) +
                        Command(wont, binary) + "a",
                    "a", ""},
        DecoderCase{"ARequestForWhatIsOnGetsNoReply",
                    Command(doIt, echo) + Command(doIt, echo) + Command(will, binary) +
                        Command(will, binary),
                    "", ""},
        DecoderCase{"OptionsNotOfferedAreRefused",
                    Command(will, terminalType) + Command(will, naws) + Command(doIt, naws) +
                        Command(will, suppressGoAhead) + Command(will, echo) + Command(doIt, 200),
                    "",
                    Command(dont, terminalType) + Command(dont, naws) + Command(wont, naws) +
                        Command(dont, suppressGoAhead) + Command(dont, echo) + Command(wont, 200)},
        DecoderCase{
            "ARefusedRequestAskedAgainGetsNoSecondReply",
            Command(will, naws) + Command(will, naws) + Command(doIt, naws) + Command(doIt, naws),
            "", Command(dont, naws) + Command(wont, naws)},
        // A client flushing its output waits for the answer each time.
        // The caller's own offer of one is refused once, as any other.
        DecoderCase{
            "EveryRequestForATimingMarkIsAnswered",
            Command(doIt, timingMark) + Command(doIt, timingMark) + Command(will, timingMark) +
                Command(will, timingMark),
            "", Command(wont, timingMark) + Command(wont, timingMark) + Command(dont, timingMark)},
        DecoderCase{
            "TheCallersAnswerToARefusalGetsNoReply",
            Command(will, naws) + Command(wont, naws) + Command(doIt, naws) + Command(dont, naws),
            "", Command(dont, naws) + Command(wont, naws)},
        DecoderCase{"AnOptionTurnedOffIsConfirmedAndMayBeTurnedOnAgain",
                    Command(doIt, echo) + Command(dont, echo) + Command(doIt, echo) +
                        Command(will, binary) + Command(wont, binary) + Command(will, binary),
                    "",
                    Command(wont, echo) + Command(will, echo) + Command(dont, binary) +
                        Command(doIt, binary)},
        DecoderCase{"AnOfferRefusedIsTakenUpWhenTheCallerAsksLater",
                    Command(dont, echo) + Command(doIt, echo) + Command(wont, binary) +
                        Command(will, binary),
                    "", Command(will, echo) + Command(doIt, binary)},
        DecoderCase{
            "ATurningOffOfWhatIsOffGetsNoReply",
            Command(dont, naws) + Command(wont, naws) + Command(dont, echo) + Command(dont, echo),
            "", ""},
        DecoderCase{"OtherCommandsAreTakenOut",
                    "a" + Command(nop) + "b" + Command(goAhead) + Command(areYouThere) +
                        Command(brk) + Command(interruptProcess) + Command(dataMark) + "c" +
                        Command(se) + Command('x') + "d",
                    "abcd", ""},
        DecoderCase{"SubnegotiationsAreSkippedWhole",
                    "a" + windowSize + "b" + Subnegotiation(terminalType, "\0ANSI") + "c" +
                        Subnegotiation(naws, Bytes({0, 255, 0, 240, se})) + "d",
                    "abcd", ""},
        DecoderCase{"ASubnegotiationBrokenOffByACommandEndsThere",
                    "a" + Bytes({iac, sb, naws, 0, 80}) + Command(will, terminalType) + "b", "ab",
                    Command(dont, terminalType)},
        DecoderCase{"BytesPastTheLongestSubnegotiationAreKeysAgain",
                    Bytes({iac, sb, naws}) + std::string(longestSubnegotiation - 1, 'x') + "ab",
                    "ab", ""},
        DecoderCase{"AClientsOpeningAroundTheFirstKeys",
                    Command(doIt, suppressGoAhead) + Command(will, terminalType) +
                        Command(will, naws) + "1" + Command(doIt, echo) + windowSize +
                        Command(will, binary) + "\r" + nul,
                    "1\r", Command(dont, terminalType) + Command(dont, naws)}),
    [](const auto& info) { return info.param.name; });

// A CR is a key at once, and a single NUL or LF after it is dropped. In CR LF LF CR NUL NUL, the
// first LF and the first NUL go, leaving CR LF CR NUL. Commands in between don't use up that one
// drop, but a key 255 does, so the NUL after it is kept.
INSTANTIATE_TEST_SUITE_P(
    Keys, TelnetDecoderCases,
    ::testing::Values(
        DecoderCase{"IacIacIsOneKey255", "a" + Command(iac) + Command(iac) + "b",
                    "a" + key255 + key255 + "b", ""},
        DecoderCase{"EnterAsCrNulIsOneKey", "a\r" + nul + "b", "a\rb", ""},
        DecoderCase{"EnterAsCrLfIsOneKey", "a\r\nb", "a\rb", ""},
        DecoderCase{"EveryEnterOfARunIsOneKey", "\r\n\r" + nul + "\r\r\n", "\r\r\r\r", ""},
        DecoderCase{"NulAndLfNotAfterCrAreKeys", nul + "\n" + "a\n" + nul, nul + "\na\n" + nul, ""},
        DecoderCase{"OnlyOneByteAfterCrIsDropped", "\r\n\n\r" + nul + nul, "\r\n\r" + nul, ""},
        DecoderCase{"ACommandBetweenCrAndItsNulLeavesThePair",
                    "\r" + Command(nop) + Command(doIt, echo) + windowSize + nul + "a", "\ra", ""},
        DecoderCase{"Key255AfterCrIsKept", "\r" + Command(iac) + nul, "\r" + key255 + nul, ""},
        DecoderCase{"EveryOtherByteIsAKeyAsItCame", Bytes({1, 8, 27, '[', 'A', 127, 128, 254}),
                    Bytes({1, 8, 27, '[', 'A', 127, 128, 254}), ""}),
    [](const auto& info) { return info.param.name; });

// Compares the exact bytes, so the order counts too. The decoder's silence when these options are
// accepted relies on this opening, so a change here needs the same change in the negotiation
// cases.
TEST(TelnetOpening, OffersEchoSuppressGoAheadAndBinaryBothWays) {
  EXPECT_EQ(TelnetOpening(), Command(will, echo) + Command(will, suppressGoAhead) +
                                 Command(will, binary) + Command(doIt, binary));
}

TEST(TelnetOpening, AskingTheTerminalAlsoAsksForItsTypeAndWindowSize) {
  EXPECT_EQ(TelnetOpening(true),
            TelnetOpening() + Command(doIt, terminalType) + Command(doIt, naws));
}

struct HintCase {
  std::string name;
  std::string received;
  std::string replies;
  CallerTerminalHints hints;
};

void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class TelnetTerminalHints : public ::testing::TestWithParam<HintCase> {};

// Whole and a byte at a time: the keys around the answers stay keys.
TEST_P(TelnetTerminalHints, AreTheClientsAnswersAndNeverKeys) {
  const HintCase& c = GetParam();
  TelnetDecoder whole(true);
  const TelnetReceived got = whole.Take("a" + c.received + "b");
  EXPECT_EQ(got.keys, "ab");
  EXPECT_EQ(got.replies, c.replies);
  EXPECT_EQ(whole.hints(), c.hints);
  TelnetDecoder bytewise(true);
  std::string replies;
  for (const char byte : c.received) replies += bytewise.Take(std::string(1, byte)).replies;
  EXPECT_EQ(replies, c.replies);
  EXPECT_EQ(bytewise.hints(), c.hints);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TelnetTerminalHints,
    ::testing::Values(
        HintCase{"TypeAskedForOnceTheClientAgrees",
                 Command(will, terminalType) + Subnegotiation(terminalType, "\0XTERM-256COLOR"s) +
                     Command(will, terminalType),
                 TelnetTerminalTypeRequest(),
                 {"XTERM-256COLOR", 0, 0}},
        HintCase{"WindowSize",
                 Command(will, naws) + Subnegotiation(naws, Bytes({0, 80, 0, 24})),
                 "",
                 {"", 80, 24}},
        HintCase{
            "WindowSizeWith255", Subnegotiation(naws, Bytes({1, 255, 0, 255})), "", {"", 511, 255}},
        HintCase{"ResizedLater",
                 Subnegotiation(naws, Bytes({0, 80, 0, 24})) +
                     Subnegotiation(naws, Bytes({0, 132, 0, 50})),
                 "",
                 {"", 132, 50}},
        HintCase{"NameWithControlsKeepsItsLetters",
                 Subnegotiation(terminalType, "\0AN\x1bSI\r"s),
                 "",
                 {"ANSI", 0, 0}},
        HintCase{"RefusedByTheClient", Command(wont, terminalType) + Command(wont, naws), "", {}},
        HintCase{"ShortWindowSizeIsNone", Subnegotiation(naws, Bytes({0, 80})), "", {}}),
    [](const auto& info) { return info.param.name; });

// Without asking, the decoder stays as it was: the client's offers are
// refused, and what it tells is no hint.
TEST(TelnetTerminalHints, AreNotAskedForWithoutAsking) {
  TelnetDecoder decoder;
  const TelnetReceived got =
      decoder.Take(Command(will, terminalType) + Subnegotiation(naws, Bytes({0, 80, 0, 24})));
  EXPECT_EQ(got.replies, Command(dont, terminalType));
  EXPECT_EQ(decoder.hints(), CallerTerminalHints{});
}

// The bytes the door writes and the bytes that must go out on the line for them.
struct EncodeCase {
  std::string name;
  std::string doorBytes;
  std::string sent;
};

void PrintTo(const EncodeCase& c, std::ostream* out) { *out << c.name; }

class TelnetEncodeCases : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(TelnetEncodeCases, DoublesEvery255AndNothingElse) {
  EXPECT_EQ(TelnetEncode(GetParam().doorBytes), GetParam().sent);
}

// A CR goes out as it is, with no NUL added, so the 255s alone change the length. The "Runs"
// literals are split before b because b is a hex digit and would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(TelnetEncode, TelnetEncodeCases,
                         ::testing::Values(EncodeCase{"Empty", "", ""},
                                           EncodeCase{"NoIac", "\x1b[2J\r\n" + nul + "\r\xfe\xf0",
                                                      "\x1b[2J\r\n" + nul + "\r\xfe\xf0"},
                                           EncodeCase{"One255", "\xff", "\xff\xff"},
                                           EncodeCase{"Runs",
                                                      "a\xff\xff"
                                                      "b\xff",
                                                      "a\xff\xff\xff\xff"
                                                      "b\xff\xff"}),
                         [](const auto& info) { return info.param.name; });

// What the door sends, read by a telnet client (whose decoder is the same
// as the door's), is what the door wrote: every byte value survives.
TEST(TelnetEncode, EveryByteComesBackFromTheOtherSide) {
  // In rising order CR is followed by 14, so the decoder has no NUL or LF to drop after it. The
  // tail makes a run of three 255s, sent as six, and then a 255 right after a CR.
  std::string everyByte;
  for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<char>(b));
  everyByte += key255 + key255 + "\r" + key255;
  TelnetDecoder client;
  const TelnetReceived got = client.Take(TelnetEncode(everyByte));
  EXPECT_EQ(got.keys, everyByte);
  EXPECT_EQ(got.replies, "");
}

// Two sides that both speak this telnet go quiet after one round of
// replies, and a client that asks again for every refused option is
// refused once per option.
TEST(TelnetNegotiation, EndsBetweenTwoDoorsAndWithAStubbornClient) {
  // Both openings cross. In round one each side refuses the other's echo and suppressGoAhead and
  // silently accepts binary both ways. In round two each takes those refusals and says nothing,
  // which empties both strings.
  TelnetDecoder door;
  TelnetDecoder other;
  std::string toDoor(TelnetOpening());
  std::string toOther(TelnetOpening());
  int rounds = 0;
  // The limit of 10 turns an endless exchange into a failed check below instead of a hanging test.
  while ((!toDoor.empty() || !toOther.empty()) && rounds < 10) {
    // Held in a local so that the other side still reads the bytes of the round before, and not
    // the reply just made.
    const std::string fromDoor = door.Take(toDoor).replies;
    toDoor = other.Take(toOther).replies;
    toOther = fromDoor;
    ++rounds;
  }
  EXPECT_LE(rounds, 2);

  TelnetDecoder stubborn;
  std::string request = Command(will, naws) + Command(doIt, terminalType);
  std::string allReplies;
  // The one decoder remembers its refusals: the first round gives both replies, and the other nine
  // must add nothing.
  for (int round = 0; round < 10; ++round) allReplies += stubborn.Take(request).replies;
  EXPECT_EQ(allReplies, Command(dont, naws) + Command(wont, terminalType));
}

// What a telnet client shows of the door's bytes: IAC IAC as one 255; a
// lone IAC would start a command and eat the bytes after it.
std::string AsTheClientShowsIt(const std::string& sent) {
  std::string shown;
  for (std::size_t at = 0; at < sent.size(); ++at) {
    if (sent[at] == '\xff') {
      // The end is checked first, so a 255 as the last byte counts as lone too. The marker
      // replaces the whole result, which makes the comparison with the door's write fail visibly.
      if (at + 1 == sent.size() || sent[at + 1] != '\xff') return "<a lone IAC>";
      ++at;
    }
    shown.push_back(sent[at]);
  }
  return shown;
}

TEST(TelnetCaller, AnAdHolding255IsStoredAsTypedAndShownAsSentToOthers) {
  ScreenDoor screen;
  TelnetDecoder decoder;
  // Decodes to three entries and a final y: "Chair", a 255 and "cheap" on the first line, "Tidy"
  // on the second, and an empty third. The lines end with CR NUL, CR LF and CR NUL, and commands
  // sit before, inside and after the text to show that none of them reaches the ad.
  const std::string typed = Command(doIt, echo) + Command(will, naws) + "Chair " + Command(iac) +
                            " cheap" + windowSize + "\r" + nul + "Tidy" + Command(nop) + "\r\n" +
                            "\r" + nul + "y";
  const TelnetReceived received = decoder.Take(typed);
  EXPECT_EQ(received.replies, Command(dont, naws));
  screen.Type(received.keys);
  // Everything below reads the stored ad, so the test stops here if submitting didn't end in
  // browse.
  ASSERT_EQ(SubmitAd(screen.context(), 1), MenuMode::browse);
  const Ad& ad = screen.context().ads.category(1).slot(1);
  EXPECT_EQ(ad.textLine(1), "Chair \xff cheap");
  EXPECT_EQ(ad.textLine(2), "Tidy");
  EXPECT_EQ(ad.textLine(3), "");

  // Drops what was written while the ad was entered; otherwise its echo could satisfy the search
  // below.
  screen.door.port->writes.clear();
  // The key must be there before the board is shown, as nothing in this test could press it during
  // that call.
  screen.Press("x");
  ShowCategoryBoard(screen.context(), 1);
  // Without this flag the loop would pass even if the board never showed the ad, or wrote nothing
  // at all.
  bool adShown = false;
  for (const std::string& write : screen.writes()) {
    // Encoding write by write gives the same bytes as encoding the whole, because doubling a 255
    // depends on no neighbouring byte.
    const std::string sent = TelnetEncode(write);
    EXPECT_EQ(AsTheClientShowsIt(sent), write);
    adShown = adShown || sent.find("Chair \xff\xff cheap") != std::string::npos;
  }
  EXPECT_TRUE(adShown);
}

}  // namespace
}  // namespace zelphoria::testing
