/*
 * Checks the conversions between the platform's narrow text and 16-bit units, in both directions,
 * along with the wide length functions. Tables of cases feed parameterised tests: one pair
 * compares full conversions with the size measured beforehand, the other gives too little room and
 * looks for split characters or writes past the end. Output buffers are filled with guard values
 * first, so a stray write is visible. The narrow encoding is UTF-8 off Windows and a code page on
 * Windows, so the tables differ by platform.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/code_page.h"
#include "tests/support/host_double.h"

namespace {

// Fill values for output buffers. A case's expected text must not contain them, or an untouched
// element could pass for a converted one.
constexpr VexloWChar kWideGuard = 0x7777;
constexpr char kNarrowGuard = 0x5A;

// One conversion and its expected result. The name becomes part of the test's name, so it must be
// unique within its table and hold only letters and digits. The texts are string objects, not
// pointers, so that a zero inside them counts.
struct AnsiCase {
  const char* name;
  std::string bytes;
  std::u16string units;
};

// Converts with ample room: in UTF-8 a byte never yields more than one unit. The extra element
// keeps the capacity above zero for empty input, so this is always a conversion and never a
// measuring call.
std::u16string ansiToWide(const std::string& bytes) {
  std::vector<VexloWChar> out(bytes.size() * 2 + 1, kWideGuard);
  const int written = platformAnsiToWide(bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                         static_cast<int>(out.size()));
  return toU16(out.data(), static_cast<size_t>(written));
}

// Four bytes for each unit is more than UTF-8 needs, since a single unit takes at most three and a
// surrogate pair takes four for its two. The result is cut to the count returned, so a wrong count
// shows up as wrong text.
std::string wideToAnsi(const std::u16string& units) {
  std::vector<VexloWChar> in(units.begin(), units.end());
  std::string out(units.size() * 4 + 1, kNarrowGuard);
  const int written = platformWideToAnsi(in.data(), static_cast<int>(in.size()), &out[0],
                                         static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(written));
  return out;
}

class AnsiToWide : public testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiToWide, ConvertsAndMeasuresAlike) {
  const AnsiCase& c = GetParam();
  EXPECT_EQ(ansiToWide(c.bytes), c.units);
  // A null buffer with capacity 0 asks for the size only, which must equal the number of units the
  // real conversion gives.
  EXPECT_EQ(platformAnsiToWide(c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, 0),
            static_cast<int>(c.units.size()));
}

// Cases that hold in any of the encodings used here. The embedded zero needs an explicit length of
// 3, as building from the literal alone would stop after "a"; with a length given, the converter
// must carry the zero through.
std::vector<AnsiCase> commonCases() {
  return {
      {"Empty", "", u""},
      {"Ascii", "Hello, 7!", u"Hello, 7!"},
      {"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
}

#if !defined(_WIN32)
// Malformed input becomes U+FFFD, and the cases fix how many. A sequence that starts validly but
// breaks off counts once: E2 82 before 'z' gives one. Where the second byte can never follow the
// lead, each byte counts by itself: E0 80 AF gives three, and so does the encoded surrogate ED A0
// 80.
std::vector<AnsiCase> utf8Cases() {
  std::vector<AnsiCase> cases = commonCases();
  const std::vector<AnsiCase> more = {
      {"TwoBytes", "\xC3\xA9", u"\u00E9"},
      {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
      {"FourBytesBecomeAPair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
      {"Mixed", "a\xC3\xA9\xF0\x9F\x98\x80z", u"a\u00E9\xD83D\xDE00z"},
      {"LoneContinuation", "a\x80z", u"a\uFFFDz"},
      {"ImpossibleLead", "\xFF\xFE", u"\uFFFD\uFFFD"},
      {"OverlongTwoBytes", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"BeyondUnicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"TruncatedSequenceIsOneCharacter", "\xE2\x82z", u"\uFFFDz"},
      {"TruncatedAtEnd", "z\xF0\x9F\x98", u"z\uFFFD"},
      {"HighestCharacter", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Utf8, AnsiToWide, testing::ValuesIn(utf8Cases()),
                         [](const auto& info) { return std::string(info.param.name); });
#else
// Expected values are those of code page 1252. Byte E9 has the same number as its character, but
// 80 becomes U+20AC, so merely widening each byte would fail.
std::vector<AnsiCase> codePage1252Cases() {
  std::vector<AnsiCase> cases = commonCases();
  cases.push_back({"LatinSmallEWithAcute", "caf\xE9", u"caf\u00E9"});
  cases.push_back({"EuroSign", "\x80", u"\u20AC"});
  return cases;
}
INSTANTIATE_TEST_SUITE_P(CodePage1252, AnsiToWide, testing::ValuesIn(codePage1252Cases()),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

TEST(AnsiToWideLength, NegativeLengthStopsBeforeTheTerminator) {
  EXPECT_EQ(platformAnsiToWide("abc\0def", -1, nullptr, 0), 3);
  // Only the first five elements hold the guard and the rest are zero, so the element checked for
  // a missing terminator must be among those five.
  VexloWChar out[8] = {kWideGuard, kWideGuard, kWideGuard, kWideGuard, kWideGuard};
  EXPECT_EQ(platformAnsiToWide("abc\0def", -1, out, 8), 3);
  EXPECT_EQ(toU16(out, 3), u"abc");
  EXPECT_EQ(out[3], kWideGuard) << "no terminator is written";
}

// A conversion into `capacity` units, which is less than the text needs in some cases; `expected`
// is the part that must arrive.
struct CutCase {
  const char* name;
  std::string bytes;
  int capacity;
  std::u16string expected;
};

class AnsiToWideCut : public testing::TestWithParam<CutCase> {};

// Four guards beyond the stated capacity catch an overrun. The buffer is real even at capacity 0,
// so there the call must not report a needed size as the null buffer does: a result of 3 for "abc"
// would read back three guards and fail.
TEST_P(AnsiToWideCut, KeepsWholeCharactersAndWritesNothingPastCapacity) {
  const CutCase& c = GetParam();
  std::vector<VexloWChar> out(static_cast<size_t>(c.capacity) + 4, kWideGuard);
  const int written =
      platformAnsiToWide(c.bytes.data(), static_cast<int>(c.bytes.size()), out.data(), c.capacity);
  EXPECT_EQ(toU16(out.data(), static_cast<size_t>(written > 0 ? written : 0)), c.expected);
  for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i) {
    EXPECT_EQ(out[i], kWideGuard) << "unit " << i << " is past the capacity";
  }
}

std::vector<CutCase> ansiCutCases() {
  std::vector<CutCase> cases = {
      {"AsciiCut", "abcdef", 3, u"abc"},
      {"ZeroCapacity", "abc", 0, u""},
      {"ExactFit", "abc", 3, u"abc"},
  };
#if !defined(_WIN32)
  // Capacity counts units, not bytes. After 'a' one unit is left, but the character needs two, so
  // it is dropped whole; with 3 units it fits.
  cases.push_back({"PairNotSplit", "a\xF0\x9F\x98\x80", 2, u"a"});
  cases.push_back({"PairFits", "a\xF0\x9F\x98\x80", 3, u"a\xD83D\xDE00"});
  cases.push_back({"PairAloneNotSplit", "\xF0\x9F\x98\x80", 1, u""});
  cases.push_back({"TwoByteCharactersAreOneUnit", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, u"\u00E9\u00E9"});
#else
  cases.push_back({"CodePageCharactersCut", "\xE9\xE9\xE9", 2, u"\u00E9\u00E9"});
#endif
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Cases, AnsiToWideCut, testing::ValuesIn(ansiCutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct WideCase {
  const char* name;
  std::u16string units;
  std::string bytes;
};

class WideToAnsi : public testing::TestWithParam<WideCase> {};

TEST_P(WideToAnsi, ConvertsAndMeasuresAlike) {
  const WideCase& c = GetParam();
  EXPECT_EQ(wideToAnsi(c.units), c.bytes);
  std::vector<VexloWChar> in(c.units.begin(), c.units.end());
  EXPECT_EQ(platformWideToAnsi(in.data(), static_cast<int>(in.size()), nullptr, 0),
            static_cast<int>(c.bytes.size()));
}

// Off Windows, a high and a low surrogate together become one four-byte character, while a
// surrogate without its partner becomes EF BF BD, the UTF-8 form of U+FFFD, and the text after it
// goes on.
std::vector<WideCase> wideCases() {
  std::vector<WideCase> cases = {{"Empty", u"", ""}, {"Ascii", u"abc 123", "abc 123"}};
#if !defined(_WIN32)
  cases.push_back({"TwoBytes", u"\u00E9", "\xC3\xA9"});
  cases.push_back({"ThreeBytes", u"\u3042", "\xE3\x81\x82"});
  cases.push_back({"Pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"});
  cases.push_back({"LoneHighSurrogate", u"a\xD83Dz", "a\xEF\xBF\xBDz"});
  cases.push_back({"LoneLowSurrogate", u"\xDE00", "\xEF\xBF\xBD"});
  cases.push_back({"HighSurrogateAtEnd", u"a\xD83D", "a\xEF\xBF\xBD"});
#else
  cases.push_back({"CodePageCharacter", u"caf\u00E9", "caf\xE9"});
#endif
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Cases, WideToAnsi, testing::ValuesIn(wideCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct WideCutCase {
  const char* name;
  std::u16string units;
  int capacity;
  std::string expected;
};

class WideToAnsiCut : public testing::TestWithParam<WideCutCase> {};

// The mirror of the cut test above, with capacity in bytes. A character whose bytes do not all fit
// must be left out entirely, since part of one would be malformed text.
TEST_P(WideToAnsiCut, LeavesOutACharacterThatDoesNotFitWhole) {
  const WideCutCase& c = GetParam();
  std::vector<VexloWChar> in(c.units.begin(), c.units.end());
  std::string out(static_cast<size_t>(c.capacity) + 4, kNarrowGuard);
  const int written =
      platformWideToAnsi(in.data(), static_cast<int>(in.size()), &out[0], c.capacity);
  EXPECT_EQ(out.substr(0, static_cast<size_t>(written > 0 ? written : 0)), c.expected);
  for (size_t i = static_cast<size_t>(c.capacity); i < out.size(); ++i) {
    EXPECT_EQ(out[i], kNarrowGuard) << "byte " << i << " is past the capacity";
  }
}

std::vector<WideCutCase> wideCutCases() {
  std::vector<WideCutCase> cases = {{"AsciiCut", u"abcdef", 4, "abcd"},
                                    {"ZeroCapacity", u"abc", 0, ""}};
#if !defined(_WIN32)
  // "ab" and a pair need 2 + 4 = 6 bytes: with 5 only "ab" is written, with 6 everything is.
  cases.push_back({"TwoByteCharacterLeftOut", u"a\u00E9", 2, "a"});
  cases.push_back({"ThreeByteCharacterLeftOut", u"\u20AC", 2, ""});
  cases.push_back({"PairLeftOut", u"ab\xD83D\xDE00", 5, "ab"});
  cases.push_back({"PairFits", u"ab\xD83D\xDE00", 6, "ab\xF0\x9F\x98\x80"});
#endif
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Cases, WideToAnsiCut, testing::ValuesIn(wideCutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32)
// The text takes the edges of each UTF-8 length: U+007F, U+0080 and U+07FF, U+0800 and U+FFFF,
// U+10000 and U+10FFFF. Only well-formed text can come back unchanged, because malformed bytes are
// replaced on the way.
TEST(Utf8RoundTrip, EveryKindOfCharacterComesBackUnchanged) {
  const std::string text =
      "A\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF";
  EXPECT_EQ(wideToAnsi(ansiToWide(text)), text);
}
#endif

TEST(WideLength, CountsUnitsAndStopsAtTheLimit) {
  // The 'd' after the zero must never be counted. A limit below the length wins, so a limit of 2
  // gives 2.
  const VexloWChar text[] = {'a', 'b', 'c', 0, 'd'};
  EXPECT_EQ(platformWideLength(text), 3);
  EXPECT_EQ(platformWideLengthBounded(text, 10), 3);
  EXPECT_EQ(platformWideLengthBounded(text, 2), 2);
  EXPECT_EQ(platformWideLengthBounded(text, 0), 0);
}

#if defined(_WIN32)
// In code page 932 the bytes 82 A0 are one character, U+3042, so the four bytes of the mixed text
// give three units.
TEST(CodePage932, DoubleByteCharacterIsOneUnit) {
  VEXLO_REQUIRE_CODE_PAGE_932();
  EXPECT_EQ(ansiToWide("\x82\xA0"), u"\u3042");
  EXPECT_EQ(ansiToWide("a\x82\xA0z"), u"a\u3042z");
  EXPECT_EQ(wideToAnsi(u"a\u3042z"), "a\x82\xA0z");
}

// 'a' takes one byte and U+3042 two. With room for 2 only 'a' is written; with room for 3 both fit
// and 'b' is left out. The guard right after each capacity must survive.
TEST(CodePage932, WideToAnsiCutLeavesOutADoubleByteCharacter) {
  VEXLO_REQUIRE_CODE_PAGE_932();
  const VexloWChar in[] = {L'a', 0x3042, L'b'};
  char out[6] = {kNarrowGuard, kNarrowGuard, kNarrowGuard,
                 kNarrowGuard, kNarrowGuard, kNarrowGuard};
  EXPECT_EQ(platformWideToAnsi(in, 3, out, 2), 1);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[2], kNarrowGuard);
  EXPECT_EQ(platformWideToAnsi(in, 3, out, 3), 3);
  EXPECT_EQ(std::string(out, 3), "a\x82\xA0");
  EXPECT_EQ(out[3], kNarrowGuard);
}
#endif

}  // namespace
