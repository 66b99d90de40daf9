/*
 * Checks the wide and narrow formatters for printf behaviour, for cutting at the capacity and for
 * writes beyond it. The variadic helpers format into an area that is larger than the capacity they
 * pass on, then report the text, the returned count, whether a terminator follows it and whether
 * the extra units are untouched. Tables of cases hold the formatter calls as lambdas, and the
 * parameterized tests run them and compare the result. The capacity includes the terminator, so a
 * capacity of 4 leaves three units for text.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/platform/code_page.h"
#include "tests/support/host_double.h"

namespace {

// Fills the area before formatting; a unit past the capacity that no longer has this value was
// overwritten.
constexpr VexloWChar kWideGuard = 0x7777;
constexpr char kNarrowGuard = 0x5A;

// Gathers all that a test checks, because the area itself is gone once the helper returns.
struct WideResult {
  std::u16string text;
  int returned;
  bool terminated;
  bool guardIntact;
};

// Formats into an area of `capacity` units followed by guard units.
WideResult formatWide(int capacity, const VexloWChar* format, ...) {
  // The eight extra units are real memory that belongs to the area, so a small overrun is detected
  // by the guard check instead of being undefined behaviour.
  std::vector<VexloWChar> area(static_cast<size_t>(capacity) + 8, kWideGuard);
  va_list arguments;
  va_start(arguments, format);
  const int returned = platformFormatWide(area.data(), capacity, format, arguments);
  va_end(arguments);
  WideResult result{};
  result.returned = returned;
  // The range check comes first: a negative or too large count must not be used as an index.
  result.terminated =
      returned >= 0 && returned < capacity && area[static_cast<size_t>(returned)] == 0;
  // The text is taken by the returned count and not up to a terminator, so a wrong count shows in
  // the text too. A negative count gives an empty text.
  result.text = toU16(area.data(), static_cast<size_t>(returned > 0 ? returned : 0));
  result.guardIntact = true;
  for (size_t i = static_cast<size_t>(capacity); i < area.size(); ++i) {
    if (area[i] != kWideGuard) result.guardIntact = false;
  }
  return result;
}

struct NarrowResult {
  std::string text;
  int returned;
  bool terminated;
  bool guardIntact;
};

// The narrow twin of formatWide: capacity and count are in bytes here, so a multibyte character
// takes several of them.
NarrowResult formatNarrow(int capacity, const char* format, ...) {
  std::string area(static_cast<size_t>(capacity) + 8, kNarrowGuard);
  va_list arguments;
  va_start(arguments, format);
  const int returned = platformFormat(&area[0], capacity, format, arguments);
  va_end(arguments);
  NarrowResult result{};
  result.returned = returned;
  result.terminated =
      returned >= 0 && returned < capacity && area[static_cast<size_t>(returned)] == 0;
  result.text = area.substr(0, static_cast<size_t>(returned > 0 ? returned : 0));
  // The search starts at the first byte past the capacity; npos means that all the bytes from
  // there on still hold the guard.
  result.guardIntact =
      area.find_first_not_of(kNarrowGuard, static_cast<size_t>(capacity)) == std::string::npos;
  return result;
}

// A variadic argument list cannot be stored in a table, so each case wraps its whole call in a
// function that the test runs later.
struct WideFormatCase {
  const char* name;
  std::function<WideResult()> run;
  std::u16string expected;
};

class WideFormat : public testing::TestWithParam<WideFormatCase> {};

// The count must equal the expected length without the terminator, which has to stand right behind
// the text.
TEST_P(WideFormat, FormatsLikePrintf) {
  const WideResult result = GetParam().run();
  EXPECT_EQ(result.text, GetParam().expected);
  EXPECT_EQ(result.returned, static_cast<int>(GetParam().expected.size()));
  EXPECT_TRUE(result.terminated);
  EXPECT_TRUE(result.guardIntact);
}

const VexloWChar kWide[] = {'w', 'i', 'd', 'e', 0};
const VexloWChar kAb[] = {'a', 'b', 0};
const VexloWChar kAbcdef[] = {'a', 'b', 'c', 'd', 'e', 'f', 0};
// U+1F600, one character that takes two UTF-16 units.
const VexloWChar kPair[] = {0xD83D, 0xDE00, 0};
// Larger than any expected text in the table that uses it, so nothing is cut there.
constexpr int kRoomy = 128;

// In these wide formats %s takes narrow text and %ls wide text. A negative width given through *
// means left alignment, so -3 with 7 gives the digit and two spaces.
std::vector<WideFormatCase> wideFormatCases() {
  // Static, because the lambdas run after this function has returned and name it without capturing
  // it. The %n case passes its address only to be consumed: the 5 after it must still reach %d.
  static int ignored = 0;
  return {
      {"Empty", [] { return formatWide(kRoomy, VEXLO_W("")); }, u""},
      {"Literal", [] { return formatWide(kRoomy, VEXLO_W("no directives")); }, u"no directives"},
      {"Percent", [] { return formatWide(kRoomy, VEXLO_W("100%%")); }, u"100%"},
      {"Decimal", [] { return formatWide(kRoomy, VEXLO_W("%d %i"), 42, -7); }, u"42 -7"},
      {"WidthAndFlags",
       [] { return formatWide(kRoomy, VEXLO_W("[%5d|%-5d|%05d|%+d|% d]"), 42, 42, 42, 42, 42); },
       u"[   42|42   |00042|+42| 42]"},
      {"StarWidthAndPrecision",
       [] { return formatWide(kRoomy, VEXLO_W("[%*d|%-*d|%.*d|%*d]"), 4, 7, 3, 7, 3, 7, -3, 7); },
       u"[   7|7  |007|7  ]"},
      {"Unsigned", [] { return formatWide(kRoomy, VEXLO_W("%u"), 4000000000u); }, u"4000000000"},
      {"Hex",
       [] {
         // The # flag adds the 0x prefix, and 08 pads BEEF with zeros to eight digits.
         return formatWide(kRoomy, VEXLO_W("%x %X %o %#x %08X"), 255u, 255u, 255u, 255u, 0xBEEFu);
       },
       u"ff FF 377 0xff 0000BEEF"},
      {"LengthModifiers",
       [] {
         // The short modifiers narrow the value: 300 - 256 gives 44 for %hhd, and 70000 - 65536
         // gives 4464 for %hd. The casts give the later arguments the exact types that their
         // modifiers read.
         return formatWide(kRoomy, VEXLO_W("%hhd %hd %ld %lld %llu %zu %jd %td"), 300, 70000, -5L,
                           -9000000000LL, 18000000000000000000ULL, static_cast<size_t>(7),
                           static_cast<intmax_t>(-1), static_cast<ptrdiff_t>(-2));
       },
       u"44 4464 -5 -9000000000 18000000000000000000 7 -1 -2"},
      {"Floating",
       [] {
         // %Lf reads a long double, hence the cast; if it read the wrong size, the 2.5 after it
         // could come out wrong as well.
         return formatWide(kRoomy, VEXLO_W("%.2f %e %g %G %a %Lf %lf"), 3.14159, 12345.678, 0.0001,
                           1e-10, 1.0, static_cast<long double>(1.5), 2.5);
       },
       u"3.14 1.234568e+04 0.0001 1E-10 0x1p+0 1.500000 2.500000"},
      {"WideString", [] { return formatWide(kRoomy, VEXLO_W("<%ls>"), kWide); }, u"<wide>"},
      {"WideStringWidth", [] { return formatWide(kRoomy, VEXLO_W("<%5ls><%-5ls>"), kAb, kAb); },
       u"<   ab><ab   >"},
      {"WideStringPrecision",
       [] {
         // Precision limits the units taken from the string, and width pads what is left: %6.2ls
         // keeps "ab" and puts four spaces before it.
         return formatWide(kRoomy, VEXLO_W("<%.3ls><%.*ls><%6.2ls>"), kAbcdef, 1, kAbcdef, kAbcdef);
       },
       u"<abc><a><    ab>"},
      {"WideStringPair", [] { return formatWide(kRoomy, VEXLO_W("%ls!"), kPair); },
       u"\xD83D\xDE00!"},
      {"NarrowString", [] { return formatWide(kRoomy, VEXLO_W("<%s><%4s>"), "narrow", "ab"); },
       u"<narrow><  ab>"},
      {"Characters",
       [] { return formatWide(kRoomy, VEXLO_W("%c%lc%3lc"), 'A', static_cast<int>(0xE9), 'z'); },
       u"A\u00E9  z"},
      {"CountIsSkipped", [] { return formatWide(kRoomy, VEXLO_W("ab%n%d"), &ignored, 5); }, u"ab5"},
      {"ModuleMessage",
       [] { return formatWide(kRoomy, VEXLO_W("%ls failed with error %d: %ls\n"), kWide, 2, kAb); },
       u"wide failed with error 2: ab\n"},
  };
}
// The case name becomes part of the test's name, so it has to be unique in its table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, WideFormat, testing::ValuesIn(wideFormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Prefix, leading zeros and letter case of %p differ between platforms, so the test only looks for
// the digits, in lower case.
TEST(WideFormatPointer, ShowsTheAddressInHex) {
  const WideResult result = formatWide(kRoomy, VEXLO_W("%p"), reinterpret_cast<void*>(0xABC123));
  std::string shown = utf8(result.text);
  // tolower is undefined for negative values other than EOF, which a plain char may hold; hence
  // the unsigned char step.
  for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(shown.find("abc123"), std::string::npos) << shown;
}

struct CutCase {
  const char* name;
  std::function<WideResult()> run;
  std::u16string expected;
};

class WideFormatCut : public testing::TestWithParam<CutCase> {};

// The count is that of the units kept. vsnprintf would return the length of the uncut text
// instead.
TEST_P(WideFormatCut, CutsAtCapacityAndTerminates) {
  const WideResult result = GetParam().run();
  EXPECT_EQ(result.text, GetParam().expected);
  EXPECT_EQ(result.returned, static_cast<int>(GetParam().expected.size()));
  EXPECT_TRUE(result.terminated);
  EXPECT_TRUE(result.guardIntact) << "written past the capacity";
}

// Capacity 4 leaves three units, so "ab" and a pair do not fit: the third unit would be half a
// pair, and only "ab" stays. Capacity 5 holds all four units and the terminator. For the padded
// number, the five units that fit are all spaces, and the digit is lost.
std::vector<CutCase> wideCutCases() {
  return {
      {"LiteralText", [] { return formatWide(4, VEXLO_W("abcdef")); }, u"abc"},
      {"OnlyTheTerminatorFits", [] { return formatWide(1, VEXLO_W("abc")); }, u""},
      {"ExactFit", [] { return formatWide(4, VEXLO_W("abc")); }, u"abc"},
      {"Number", [] { return formatWide(4, VEXLO_W("%d"), 123456); }, u"123"},
      {"PaddedNumber", [] { return formatWide(6, VEXLO_W("%100d"), 1); }, u"     "},
      {"WideString", [] { return formatWide(5, VEXLO_W("x%ls"), kAbcdef); }, u"xabc"},
      {"PairNotSplit", [] { return formatWide(4, VEXLO_W("ab%ls"), kPair); }, u"ab"},
      {"PairInFormatNotSplit",
       [] {
         // Here the pair is in the format itself, so copying literal text must respect it as
         // inserting a %ls argument does.
         const VexloWChar format[] = {'a', 'b', 0xD83D, 0xDE00, 0};
         return formatWide(4, format);
       },
       u"ab"},
      {"PairFits", [] { return formatWide(5, VEXLO_W("ab%ls"), kPair); }, u"ab\xD83D\xDE00"},
  };
}
INSTANTIATE_TEST_SUITE_P(Cases, WideFormatCut, testing::ValuesIn(wideCutCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers both sources of long output, a long argument and a large field width; each has to stop at
// 1023 units and a terminator.
TEST(WideFormatLong, FiveThousandUnitsAreCutToTheArea) {
  std::vector<VexloWChar> longText(5000, 'q');
  longText.push_back(0);
  const WideResult result = formatWide(1024, VEXLO_W("%ls"), longText.data());
  EXPECT_EQ(result.returned, 1023);
  EXPECT_EQ(result.text, std::u16string(1023, u'q'));
  EXPECT_TRUE(result.terminated);
  EXPECT_TRUE(result.guardIntact);
  const WideResult padded = formatWide(1024, VEXLO_W("%5000d"), 9);
  EXPECT_EQ(padded.text, std::u16string(1023, u' '));
  EXPECT_TRUE(padded.guardIntact);
}

struct NarrowCase {
  const char* name;
  std::function<NarrowResult()> run;
  std::string expected;
};

class NarrowFormat : public testing::TestWithParam<NarrowCase> {};

// One test serves whole and cut texts alike, since the count is the length of what was kept in
// both.
TEST_P(NarrowFormat, FormatsAndCutsAtCapacity) {
  const NarrowResult result = GetParam().run();
  EXPECT_EQ(result.text, GetParam().expected);
  EXPECT_EQ(result.returned, static_cast<int>(GetParam().expected.size()));
  EXPECT_TRUE(result.terminated);
  EXPECT_TRUE(result.guardIntact) << "written past the capacity";
}

// Capacity 3 cuts 98765 to "98", as the third byte is the terminator.
std::vector<NarrowCase> narrowCases() {
  std::vector<NarrowCase> cases = {
      {"Empty", [] { return formatNarrow(16, ""); }, ""},
      {"Directives", [] { return formatNarrow(64, "%d|%5s|%x|%%", -3, "ab", 255u); },
       "-3|   ab|ff|%"},
      {"Cut", [] { return formatNarrow(4, "abcdef"); }, "abc"},
      {"CutNumber", [] { return formatNarrow(3, "%d", 98765); }, "98"},
      {"OnlyTheTerminatorFits", [] { return formatNarrow(1, "abc"); }, ""},
      {"LongCut", [] { return formatNarrow(1024, "%5000d", 1); }, std::string(1023, ' ')},
  };
#if !defined(_WIN32)
  // Three bytes fit, but the third would be the lead byte of a two-byte character, so only "ab" is
  // kept.
  cases.push_back(
      {"CutLeavesNoPartialCharacter", [] { return formatNarrow(4, "ab\xC3\xA9"); }, "ab"});
  // Four bytes fit: the letter and three of the character's four bytes. All three must go, not
  // just the last one.
  cases.push_back({"CutLeavesNoPartialFourByteCharacter",
                   [] { return formatNarrow(5, "a\xF0\x9F\x98\x80"); }, "a"});
  // One byte more than in the first cut case is enough for the whole character; this catches a
  // trim that drops complete characters too.
  cases.push_back(
      {"WholeCharacterKept", [] { return formatNarrow(5, "ab\xC3\xA9"); }, "ab\xC3\xA9"});
#endif
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Cases, NarrowFormat, testing::ValuesIn(narrowCases()),
                         [](const auto& info) { return std::string(info.param.name); });

#if defined(_WIN32)
// The same boundary for a double-byte code page: capacity 4 would keep the lead byte 0x82 alone,
// while capacity 5 holds both bytes and the terminator.
TEST(CodePage932, NarrowCutLeavesNoHalfOfADoubleByteCharacter) {
  VEXLO_REQUIRE_CODE_PAGE_932();
  const NarrowResult cut = formatNarrow(4, "ab\x82\xA0");
  EXPECT_EQ(cut.text, "ab");
  EXPECT_TRUE(cut.terminated);
  EXPECT_TRUE(cut.guardIntact);
  EXPECT_EQ(formatNarrow(5, "ab\x82\xA0").text, "ab\x82\xA0");
}
#endif

}  // namespace
