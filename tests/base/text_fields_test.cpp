#include "base/text_fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zelphoria::testing {
namespace {

enum class Kind { line, text, number };

// One read and what it must give; nullopt when the read must fail.
struct Read {
  Kind kind;
  std::optional<std::string> text;  // for line and text reads
  std::optional<double> number;     // for number reads
};

Read Line(std::optional<std::string> text) { return {Kind::line, std::move(text), {}}; }
Read Text(std::optional<std::string> text) { return {Kind::text, std::move(text), {}}; }
Read Number(std::optional<double> number) { return {Kind::number, {}, number}; }
constexpr std::nullopt_t fails = std::nullopt;

struct ReadCase {
  const char* name;
  std::string data;
  std::vector<Read> reads;
  LineEnds lineEnds = LineEnds::carriageReturn;
};

constexpr LineEnds asSaved = LineEnds::asSaved;

const std::vector<ReadCase> readCases = {
    {"CrAloneEndsALine", "ab\rcd\r\n", {Line("ab"), Line("cd"), Line(fails)}},
    {"CrLfIsOneLineEnd", "ab\r\n\r\ncd", {Line("ab"), Line(""), Line("cd"), Line(fails)}},
    {"OnlyOneLfBelongsToTheLineEnd", "a\r\n\nb\r\n", {Line("a"), Line("\nb"), Line(fails)}},
    {"LfOnlyLinesAreOneLine", "a\nb\nc", {Line("a\nb\nc"), Line(fails)}},
    {"LfOnlyLinesRunTogetherAsAField", "a\nb\nc,d", {Text("abc"), Text("d"), Text(fails)}},
    {"Byte26EndsTheData",
     "a\r\n\x1a"
     "b\r\n",
     {Line("a"), Line(fails)}},
    {"Byte26EndsAField", "ab\x1a,c", {Text("ab"), Text(fails)}},
    {"Byte26EndsANumber",
     "12\x1a"
     "3",
     {Number(12), Number(fails)}},
    {"QuotedFieldKeepsCommaAndBlank", "\"a, b\"\r\nnext\r\n", {Text("a, b"), Text("next")}},
    {"QuotedFieldKeepsLineEnds", "\"a\r\nb\",c", {Text("a\r\nb"), Text("c")}},
    {"UnclosedQuoteRunsToTheEnd", "\"a,b", {Text("a,b"), Text(fails)}},
    {"LeadingBlanksDroppedTrailingKept", "  Category 1  \r\nx", {Text("Category 1  "), Text("x")}},
    {"TabsDroppedFromUnquotedField", "a\tb\r\n", {Text("ab"), Text(fails)}},
    {"CommaEndsAnUnquotedField", "first,second\r\n", {Text("first"), Text("second"), Text(fails)}},
    {"EmptyLineIsAnEmptyText", "\r\nx\r\n", {Text(""), Text("x")}},
    {"OnlyBlanksLeftFails", "   ", {Text(fails)}},
    {"NothingLeftFailsEveryRead", "", {Line(fails), Text(fails), Number(fails)}},
    {"LeadingZeroNumber", "07\r\n", {Number(7), Number(fails)}},
    {"NumberWithTrailingLetters", "12abc\r\n", {Number(12)}},
    {"NoNumberIsZero", "abc\r\n5\r\n", {Number(0), Number(5)}},
    {"EmptyLineAsNumberIsZero", "\r\n5\r\n", {Number(0), Number(5)}},
    {"SignsAndFractions",
     "-3.5,+2,.5,-.5,-,1.",
     {Number(-3.5), Number(2), Number(0), Number(0), Number(0), Number(1)}},
    {"BlankAfterWrittenNumberIsConsumed", " 4 \r\nCategory 1\r\n", {Number(4), Text("Category 1")}},
    {"NumbersSeparatedByBlanks", " 1            3 \r\n;\r\n", {Number(1), Number(3), Text(";")}},
    {"NameAndNumberShareALine", "Cars,30\r\nx", {Text("Cars"), Number(30), Text("x")}},
    {"SecondWordReadAsNumberGivesZero",
     "For sale, cheap\r\n 120 \r\n",
     {Text("For sale"), Number(0), Number(120), Number(fails)}},
    // Data files: LF ends lines where no line ends with CR LF.
    {"LfEndsLinesWhereNoneEndsWithCrLf", "ab\n\ncd", {Line("ab"), Line(""), Line("cd")}, asSaved},
    {"LfEndsFields",
     "Cars\n 30 \n\"a\nb\"\n5",
     {Text("Cars"), Number(30), Text("a\nb"), Number(5), Number(fails)},
     asSaved},
    {"CrAloneStillEndsALineAmongLfs", "ab\rcd\nef", {Line("ab"), Line("cd"), Line("ef")}, asSaved},
    {"AnyCrLfKeepsLfAsText", "a\nb\r\nc\n", {Line("a\nb"), Line("c\n"), Line(fails)}, asSaved},
    {"AnyCrLfKeepsLfInsideFields", "a\nb,c\r\n", {Text("ab"), Text("c")}, asSaved},
    {"CrLfPastByte26DoesNotCount", "a\nb\n\x1a\r\n", {Line("a"), Line("b"), Line(fails)}, asSaved},
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadFields : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadFields, GiveTheExpectedSequence) {
  const ReadCase& c = GetParam();
  TextReader reader(c.data, c.lineEnds);
  for (std::size_t i = 0; i < c.reads.size(); ++i) {
    const Read& want = c.reads[i];
    SCOPED_TRACE("read " + std::to_string(i + 1));
    switch (want.kind) {
      case Kind::line:
        EXPECT_EQ(reader.ReadLine(), want.text);
        break;
      case Kind::text:
        EXPECT_EQ(reader.ReadField(), want.text);
        break;
      case Kind::number:
        EXPECT_EQ(reader.ReadNumberField(), want.number);
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadFields, ::testing::ValuesIn(readCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadNumberField, HugeNumberIsInfiniteNotUndefined) {
  const std::string digits(400, '9');
  TextReader reader(digits);
  EXPECT_EQ(reader.ReadNumberField(), HUGE_VAL);
}

TEST(ReadNumberField, FractionTooSmallForADoubleIsZeroNotInfinite) {
  for (std::string text : {"0.", ".", "-0."}) {
    text.append(400, '0').append("1");
    TextReader reader(text);
    EXPECT_EQ(reader.ReadNumberField(), 0.0) << text;
  }
}

TEST(WriteNumber, SignDigitsBlank) {
  TextWriter writer;
  writer.WriteNumber(4);
  writer.WriteNumber(0);
  writer.WriteNumber(-5);
  writer.WriteNumber(120);
  EXPECT_EQ(writer.bytes(), " 4  0 -5  120 ");
}

TEST(PadToZone, WritesOneToFourteenBlanksToTheNextZone) {
  struct Case {
    std::vector<int> numbersBefore;  // each 3, 4 or 5 bytes wide
    std::size_t blanks;
  };
  const std::vector<Case> cases = {
      {{}, 14}, {{1}, 11}, {{100, 100, 1}, 1}, {{100, 100, 10}, 14}, {{100, 100, 100}, 13}};
  for (const Case& c : cases) {
    TextWriter writer;
    writer.WriteLine("an earlier line");  // the column counts from the last line end
    for (const int number : c.numbersBefore) writer.WriteNumber(number);
    const std::size_t before = writer.bytes().size();
    writer.PadToZone();
    EXPECT_EQ(writer.bytes().substr(before), std::string(c.blanks, ' '))
        << "after " << c.numbersBefore.size() << " numbers";
  }
}

TEST(TextWriter, NumberZoneNumberLineIsNineteenBytes) {
  TextWriter writer;
  writer.WriteNumber(12);
  writer.PadToZone();
  writer.WriteNumber(0);
  writer.EndLine();
  EXPECT_EQ(writer.bytes(), " 12 " + std::string(10, ' ') + " 0 \r\n");
}

TEST(WriteLine, WritesTheBytesUnchangedThenCrLf) {
  TextWriter writer;
  writer.WriteLine("  a,\"b\"\x01\xc4");
  writer.WriteLine("");
  EXPECT_EQ(writer.bytes(), "  a,\"b\"\x01\xc4\r\n\r\n");
}

}  // namespace
}  // namespace zelphoria::testing
