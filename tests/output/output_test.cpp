/*
 * Checks both what the output functions print and what they return, for narrow, wide and ANSI
 * text. A test calls one output function, then compares the result of onlyPrint() with the
 * expected UTF-16 text. The returned number counts the units printed, including the newline that a
 * line variant adds. A test that goes on to a second operation clears the host double first,
 * because onlyPrint() accepts exactly one recorded print.
 */
#include "vexlo/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/output/output_fixture.h"
#include "tests/platform/code_page.h"

namespace {

// The longest text that one formatted print can carry: one unit of the buffer is left for the
// terminator.
constexpr int kWhole = VEXLO_FORMAT_BUFFER_UNITS - 1;

// The 0 is appended after the requested units, so data() can be passed straight to %ls, which
// reads up to a terminator.
std::vector<VexloWChar> wideText(size_t units, VexloWChar unit) {
  std::vector<VexloWChar> text(units, unit);
  text.push_back(0);
  return text;
}

// An empty format still has to reach the host as one print of an empty text. The line variants
// return 1 because the newline counts.
TEST_F(OutputTest, EmptyFormats) {
  EXPECT_EQ(outputPrintf(""), 0);
  EXPECT_EQ(onlyPrint(), u"");
  host.clear();
  EXPECT_EQ(outputPrintfLine(""), 1);
  EXPECT_EQ(onlyPrint(), u"\n");
  host.clear();
  EXPECT_EQ(outputPrintfW(VEXLO_W("")), 0);
  EXPECT_EQ(onlyPrint(), u"");
  host.clear();
  EXPECT_EQ(outputPrintfLineW(VEXLO_W("")), 1);
  EXPECT_EQ(onlyPrint(), u"\n");
}

TEST_F(OutputTest, MainLoopLineIsPrintedAsIs) {
  EXPECT_EQ(outputPrintf("eeeee\n"), 6);
  EXPECT_EQ(onlyPrint(), u"eeeee\n");
}

TEST_F(OutputTest, DirectivesAreFormatted) {
  EXPECT_EQ(outputPrintf("%d-%s", 12, "ab"), 5);
  EXPECT_EQ(onlyPrint(), u"12-ab");
  host.clear();
  const VexloWChar name[] = {'n', 'a', 'm', 'e', 0};
  EXPECT_EQ(outputPrintfLineW(VEXLO_W("%ls=%d"), name, -4), 8);
  EXPECT_EQ(onlyPrint(), u"name=-4\n");
  host.clear();
  EXPECT_EQ(outputPrintfLine("x%dy", 5), 4);
  EXPECT_EQ(onlyPrint(), u"x5y\n");
}

// For a line variant, expectedPrinted leaves out the newline, which the tests append before they
// compare both the text and the returned count.
struct LengthCase {
  const char* name;
  int formatted;        // characters the format produces
  bool line;            // a line variant
  int expectedPrinted;  // characters printed before any newline
};

// OutputTest supplies the host double and onlyPrint(), WithParamInterface the case; a class
// derived from TestWithParam could not also derive from OutputTest, since both bring in
// testing::Test.
class OutputLength : public OutputTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(OutputLength, NarrowTextIsPrintedWholeOrCutToTheBuffer) {
  const LengthCase& c = GetParam();
  const std::string text(static_cast<size_t>(c.formatted), 'n');
  const int returned =
      c.line ? outputPrintfLine("%s", text.c_str()) : outputPrintf("%s", text.c_str());
  const std::u16string expected =
      std::u16string(static_cast<size_t>(c.expectedPrinted), u'n') + (c.line ? u"\n" : u"");
  EXPECT_EQ(onlyPrint(), expected);
  EXPECT_EQ(returned, static_cast<int>(expected.size()));
}

TEST_P(OutputLength, WideTextIsPrintedWholeOrCutToTheBuffer) {
  const LengthCase& c = GetParam();
  const std::vector<VexloWChar> text = wideText(static_cast<size_t>(c.formatted), 'w');
  const int returned = c.line ? outputPrintfLineW(VEXLO_W("%ls"), text.data())
                              : outputPrintfW(VEXLO_W("%ls"), text.data());
  const std::u16string expected =
      std::u16string(static_cast<size_t>(c.expectedPrinted), u'w') + (c.line ? u"\n" : u"");
  EXPECT_EQ(onlyPrint(), expected);
  EXPECT_EQ(returned, static_cast<int>(expected.size()));
}

// The newline of a line variant takes one of the kWhole units, so its text is cut one unit
// earlier. With kWhole - 1 characters, text and newline fill the buffer exactly; with kWhole
// characters, the last one is dropped and the newline is kept. Both return kWhole.
INSTANTIATE_TEST_SUITE_P(Cases, OutputLength,
                         testing::Values(LengthCase{"Exactly1023", kWhole, false, kWhole},
                                         LengthCase{"Over1023", kWhole + 1, false, kWhole},
                                         LengthCase{"FiveThousand", 5000, false, kWhole},
                                         LengthCase{"LineExactly1022", kWhole - 1, true,
                                                    kWhole - 1},
                                         LengthCase{"Line1023", kWhole, true, kWhole - 1},
                                         LengthCase{"LineFiveThousand", 5000, true, kWhole - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The width alone overflows the buffer. Right-aligned, the digit comes after 4999 spaces and is
// lost in the cut; left-aligned, it comes first and stays, followed by kWhole - 2 spaces and the
// newline, which adds up to kWhole units.
TEST_F(OutputTest, PaddingBeyondTheBufferIsCut) {
  EXPECT_EQ(outputPrintf("%5000d", 1), kWhole);
  EXPECT_EQ(onlyPrint(), std::u16string(kWhole, u' '));
  host.clear();
  EXPECT_EQ(outputPrintfLineW(VEXLO_W("%-5000d"), 1), kWhole);
  EXPECT_EQ(onlyPrint(), u"1" + std::u16string(kWhole - 2, u' ') + u"\n");
}

// The text is kWhole + 1 units long: kWhole - 1 letters and a surrogate pair. A cut at kWhole
// would keep only the high surrogate, so the whole pair has to go and the result is one unit
// shorter than the buffer allows.
TEST_F(OutputTest, WideCutDoesNotSplitASurrogatePair) {
  std::vector<VexloWChar> text(kWhole - 1, 'w');
  text.push_back(0xD83D);
  text.push_back(0xDE00);
  text.push_back(0);
  EXPECT_EQ(outputPrintfW(VEXLO_W("%ls"), text.data()), kWhole - 1);
  EXPECT_EQ(onlyPrint(), std::u16string(kWhole - 1, u'w'));
}

struct AnsiTextCase {
  const char* name;
  std::string bytes;
  int length;  // as passed; -1 for the whole text up to its terminator
  std::u16string printed;
};

class AnsiText : public OutputTest, public testing::WithParamInterface<AnsiTextCase> {};

// The expected return is the size of the UTF-16 text, not the byte length passed in.
TEST_P(AnsiText, ReturnsTheUnitsPrinted) {
  const AnsiTextCase& c = GetParam();
  EXPECT_EQ(outputAnsiText(c.bytes.c_str(), c.length), static_cast<int>(c.printed.size()));
  EXPECT_EQ(onlyPrint(), c.printed);
}

// The 3000-character case has to come out whole, since this function is not bound by the format
// buffer.
std::vector<AnsiTextCase> ansiTextCases() {
  std::vector<AnsiTextCase> cases = {
      {"Ascii", "abc", 3, u"abc"},
      {"LengthShorterThanText", "abcdef", 2, u"ab"},
      {"Empty", "", 0, u""},
      {"LongerThanAnyFormatBuffer", std::string(3000, 'L'), 3000, std::u16string(3000, u'L')},
  };
#if defined(_WIN32)
  cases.push_back({"CodePage1252Byte", "caf\xE9", 4, u"caf\u00E9"});
#else
  // Five bytes, a two-byte and a three-byte character, become two units.
  cases.push_back({"Utf8FewerUnitsThanBytes", "\xC3\xA9\xE2\x82\xAC", 5, u"\u00E9\u20AC"});
  // A four-byte character becomes a surrogate pair, so the count is 2 for one character.
  cases.push_back({"Utf8Pair", "\xF0\x9F\x98\x80", 4, u"\xD83D\xDE00"});
  // The byte 0xFF cannot occur in UTF-8; it is replaced by U+FFFD and its neighbours are kept.
  cases.push_back({"InvalidByte", "a\xFFz", 3, u"a\uFFFDz"});
#endif
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Cases, AnsiText, testing::ValuesIn(ansiTextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// The two-byte character starts at the last byte that fits, so cutting by bytes alone would leave
// its lead byte behind. The count drops to kWhole - 1.
TEST_F(OutputTest, NarrowCutLeavesNoPartialCharacter) {
  const std::string text = std::string(kWhole - 1, 'a') + "\xC3\xA9";
  EXPECT_EQ(outputPrintf("%s", text.c_str()), kWhole - 1);
  EXPECT_EQ(onlyPrint(), std::u16string(kWhole - 1, u'a'));
}
#endif

#if defined(_WIN32)
// Each two-byte character becomes one unit, so the second print turns six bytes into four units.
TEST_F(OutputTest, CodePage932DoubleByteTextGivesFewerUnitsThanBytes) {
  VEXLO_REQUIRE_CODE_PAGE_932();
  EXPECT_EQ(outputAnsiText("\x82\xA0", 2), 1);
  EXPECT_EQ(onlyPrint(), u"\u3042");
  host.clear();
  EXPECT_EQ(outputPrintf("a%sz", "\x82\xA0\x82\xA2"), 4);
  EXPECT_EQ(onlyPrint(), u"a\u3042\u3044z");
}

// The lead byte 0x82 would just fit and its trail byte would not; both must be dropped.
TEST_F(OutputTest, CodePage932CutLeavesNoHalfCharacter) {
  VEXLO_REQUIRE_CODE_PAGE_932();
  const std::string text = std::string(kWhole - 1, 'a') + "\x82\xA0";
  EXPECT_EQ(outputPrintf("%s", text.c_str()), kWhole - 1);
  EXPECT_EQ(onlyPrint(), std::u16string(kWhole - 1, u'a'));
}
#endif

}  // namespace
