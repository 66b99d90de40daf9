/*
 * Checks how numbers, texts, signals and numbered requests are turned into a code, a 16-bit index
 * and a buffer for the host's value access entry, and how the answers are turned back. The host
 * double's handler plays the host: it reads or fills the buffer according to the code, and the
 * tests compare both what it saw and what the caller got. Narrow texts have a second form, "#0x"
 * followed by hex pairs, which carries bytes that plain text cannot. Tables of cases cover the
 * limits of the 1024-unit text area, including hosts that leave out the terminator. The last test
 * stores a table without host functions, where the calls must yield zeros and empty text.
 */
#include "vexlo/value_access.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/host_services/host_fixture.h"

namespace {

constexpr ObjectIndex kObject = 0x12345;  // the host sees the low 16 bits
// 0x12345 & 0xFFFF. The bit above the low 16 is set in kObject so that a missing mask shows up.
constexpr uint32_t kHostIndex = 0x2345;

// ---- getValueText ----

struct GetTextCase {
  const char* name;
  std::u16string hostText;
  bool terminated;
  // A positive size limits the bytes of content and does not count the terminator. Zero or a
  // negative size takes the whole text.
  int32_t size;
  // Plain text ends in a zero byte, but decoded hex gets none, so the hex cases list just the
  // decoded bytes.
  std::string expectedBytes;  // what lands at the start of the buffer, terminator included
  // Number of content bytes, without the terminator.
  int32_t expectedResult;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const GetTextCase& c, std::ostream* out) {
  *out << c.name;
}

std::u16string repeated(const std::u16string& piece, int times) {
  std::u16string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::vector<GetTextCase> getTextCases() {
  using namespace std::string_literals;
  // Behind an exact "#0x" the units are taken in pairs, each giving one byte, and a single unit
  // left over is dropped: "#0x414" gives 0x41 alone. A pair that holds no number gives 0, and a
  // negative one keeps its low 8 bits: "-F" is -15, which is 0xF1. The unterminated hex text has 3
  // + 1020 + 1 = 1024 units. Cutting it at 1023 removes the last digit and leaves 510 pairs.
  return {
      {"HexPair", u"#0x4869", true, 16, "\x48\x69"s, 2},
      {"HexPrefixAlone", u"#0x", true, 16, ""s, 0},
      {"HexLoneTrailingDigitDropped", u"#0x414", true, 16, "\x41"s, 1},
      {"HexLoneDigitOnly", u"#0x4", true, 16, ""s, 0},
      {"UpperCaseXIsPlainText", u"#0X41", true, 16, "#0X41\0"s, 5},
      {"PairWithoutDigitGivesZero", u"#0xzz41", true, 16, "\x00\x41"s, 2},
      {"HexDigitsOfEitherCase", u"#0xABcd", true, 16, "\xAB\xCD"s, 2},
      // " 5" -> 5, "-1" -> 0xff, "+A" -> 10, "\t-" -> 0, "5z" -> 5, "0x" -> 0, "Ff" -> 0xff
      {"PairsReadLikeWcstol", u"#0x 5-1+A\t-5z0xFf", true, 16, "\x05\xFF\x0A\x00\x05\x00\xFF"s, 7},
      {"NegativePairKeepsLowBits", u"#0x-F", true, 16, "\xF1"s, 1},
      {"PositiveSizeBoundsHex", u"#0x41424344", true, 2, "AB"s, 2},
      {"SizeOneBoundsHex", u"#0x41", true, 1, "A"s, 1},
      {"SizeZeroDecodesAllHex", u"#0x41424344", true, 0, "ABCD"s, 4},
      {"SizeCutsPlainText", u"ABCDEF", true, 3, "ABC\0"s, 3},
      {"ShortPlainText", u"ABC", true, 10, "ABC\0"s, 3},
      {"EmptyText", u"", true, 10, "\0"s, 0},
      {"SizeZeroTakesWholeText", u"Hello", true, 0, "Hello\0"s, 5},
      {"NegativeSizeTakesWholeText", u"Hi", true, -7, "Hi\0"s, 2},
      {"FullArea", repeated(u"A", 1023), true, 0, std::string(1023, 'A') + "\0"s, 1023},
      // A host that fills the whole area without a terminator: cut at 1023 units.
      {"UnterminatedArea", repeated(u"A", 1024), false, 0, std::string(1023, 'A') + "\0"s, 1023},
      {"UnterminatedHexArea", u"#0x" + repeated(u"41", 510) + u"4", false, 0, std::string(510, 'A'),
       510},
      {"UnterminatedHexAreaLargeSize", u"#0x" + repeated(u"41", 510) + u"4", false, 600,
       std::string(510, 'A'), 510},
  };
}

class GetValueTextTest : public HostServicesTest,
                         public ::testing::WithParamInterface<GetTextCase> {};

TEST_P(GetValueTextTest, PlacesBytesAndLeavesTheRestAlone) {
  const GetTextCase& c = GetParam();
  host.onValueAccess = [&](int32_t code, uint32_t, void* buffer) {
    // Text is written for code 24 alone, so a call with a wrong code gets an empty answer as well
    // as failing the check below.
    if (code == 24) writeUnits(static_cast<VexloWChar*>(buffer), c.hostText, c.terminated);
    return 0;
  };
  // Exactly the buffer the caller must give, so that a byte more is an overflow.
  std::vector<char> buffer = filledBuffer(c.size > 0 ? c.size + 1 : 1024);
  EXPECT_EQ(getValueText(kObject, buffer.data(), c.size), c.expectedResult);
  // The explicit length is needed because decoded bytes may include zeros, which would end a C
  // string early.
  EXPECT_EQ(std::string(buffer.data(), c.expectedBytes.size()), c.expectedBytes);
  // For hex this also proves that no terminator is added after the decoded bytes.
  EXPECT_EQ(untouchedFrom(buffer, c.expectedBytes.size()), buffer.size() - c.expectedBytes.size());
  const auto calls = host.callsTo<ValueAccessCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 24);
  EXPECT_EQ(calls[0].index, kHostIndex);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetValueTextTest, ::testing::ValuesIn(getTextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- setValueText ----

struct SetTextCase {
  const char* name;
  std::string data;  // sent with a terminator after it
  // A positive length limits what is examined and sent. Zero or a negative length sends the data
  // as text up to its terminator.
  int32_t length;
  std::u16string expectedText;
  // For hex this is the number of bytes encoded. For text it is the full length of the string up
  // to its terminator, even if less was sent.
  int32_t expectedResult;
};

void PrintTo(const SetTextCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<SetTextCase> setTextCases() {
  using namespace std::string_literals;
  // With a positive length, one byte below 0x20 within that length switches the whole data to hex:
  // 41 00 42 becomes "#0x410042". The area holds 1023 units besides the terminator, so hex stops
  // at (1023 - 3) / 2 = 510 bytes and text at 1023 units. "Hello" with length 3 sends "Hel" but
  // returns 5.
  return {
      {"ControlByteSendsHex", "\x01\x41"s, 2, u"#0x0141", 2},
      {"ZeroByteCountsAsControl", "\x41\x00\x42"s, 3, u"#0x410042", 3},
      {"HexDigitsLowerCase", "\xFF\x1F\xAB"s, 3, u"#0xff1fab", 3},
      {"ControlByteAtTheEnd", "Hi\x1F"s, 3, u"#0x48691f", 3},
      {"LengthZeroSendsText", "Hello"s, 0, u"Hello", 5},
      {"NegativeLengthSendsText", "Hello"s, -1, u"Hello", 5},
      {"LengthCutsTextButNotResult", "Hello"s, 3, u"Hel", 5},
      {"LengthCoversWholeText", "Hello"s, 5, u"Hello", 5},
      // The newline lies beyond the length, so the bytes tested are printable.
      {"ControlByteBeyondLength", "AB\n"s, 2, u"AB", 3},
      {"EmptyText", ""s, 0, u"", 0},
      {"HexAtMost510Bytes", std::string(600, '\x07'), 600, u"#0x" + repeated(u"07", 510), 510},
      {"Hex510BytesFillTheArea", std::string(510, '\x00'), 510, u"#0x" + repeated(u"00", 510), 510},
      {"TextAtMost1023Units", std::string(2000, 'a'), 0, repeated(u"a", 1023), 2000},
      {"PositiveLengthAbove1023", std::string(2000, 'a'), 1500, repeated(u"a", 1023), 2000},
  };
}

class SetValueTextTest : public HostServicesTest,
                         public ::testing::WithParamInterface<SetTextCase> {};

TEST_P(SetValueTextTest, SendsTheTextForm) {
  const SetTextCase& c = GetParam();
  // Built from iterators, so zero bytes inside the data are kept. The terminator added next is
  // needed because the text form reads the string to its end, even beyond the given length.
  std::vector<char> data(c.data.begin(), c.data.end());
  data.push_back(0);
  EXPECT_EQ(setValueText(kObject, data.data(), c.length), c.expectedResult);
  const auto calls = host.callsTo<ValueAccessCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].code, 23);
  EXPECT_EQ(calls[0].index, kHostIndex);
  // Stops here if the host got no buffer, since the text comparison would then mean nothing.
  ASSERT_NE(calls[0].buffer, nullptr);
  EXPECT_EQ(calls[0].text, c.expectedText);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetValueTextTest, ::testing::ValuesIn(setTextCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- codes, indices and frames ----

struct SeenCall {
  // The starting values of code, index and element match no case in the table, so a handler that
  // was not run cannot pass for a correct call.
  int32_t code = -1;
  uint32_t index = 0xFFFFFFFF;
  int32_t elementIndex = -1;
  double value = 0.0;
  const VexloWChar* text = nullptr;
};

struct CodeCase {
  const char* name;
  // Receives a text area of 1024 units. The number cases ignore it.
  std::function<void(VexloWChar* text)> call;
  int32_t code;
  bool framed;  // an indexed frame, whose element index is checked
  int32_t elementIndex;
};

void PrintTo(const CodeCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<CodeCase> codeCases() {
  // Element 0 is special for numbers only: getValueAt and setValueAt then send the plain codes 1
  // and 0 without a frame. The text functions keep 70 and 69 and a frame with element 0. Negative
  // elements are passed on as they are.
  return {
      {"GetValueAtZeroIsGetValue", [](VexloWChar*) { getValueAt(kObject, 0); }, 1, false, 0},
      {"GetValueAtOne", [](VexloWChar*) { getValueAt(kObject, 1); }, 68, true, 1},
      {"GetValueAtNegative", [](VexloWChar*) { getValueAt(kObject, -3); }, 68, true, -3},
      {"SetValueAtZeroIsSetValue", [](VexloWChar*) { setValueAt(kObject, 0, 1.5); }, 0, false, 0},
      {"SetValueAtTwo", [](VexloWChar*) { setValueAt(kObject, 2, 1.5); }, 67, true, 2},
      {"GetValueTextAtZeroKeepsItsCode", [](VexloWChar* t) { getValueTextAt(kObject, 0, t); }, 70,
       true, 0},
      {"SetValueTextAtZeroKeepsItsCode", [](VexloWChar* t) { setValueTextAt(kObject, 0, t); }, 69,
       true, 0},
      {"GetValueTextW", [](VexloWChar* t) { getValueTextW(kObject, t); }, 24, false, 0},
  };
}

class ValueCodeTest : public HostServicesTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ValueCodeTest, SendsItsCodeAndElement) {
  const CodeCase& c = GetParam();
  SeenCall seen;
  host.onValueAccess = [&](int32_t code, uint32_t index, void* buffer) {
    seen.code = code;
    seen.index = index;
    // The code decides what the buffer points to, so each cast must match it: a number frame for
    // 67 and 68, a text frame for 69 and 70, and the bare text area for 24. Codes 0 and 1 carry a
    // plain double, which is not looked at here.
    if (code == 67 || code == 68) {
      seen.elementIndex = static_cast<IndexedNumberFrame*>(buffer)->ElementIndex;
    } else if (code == 69 || code == 70) {
      seen.elementIndex = static_cast<IndexedTextFrame*>(buffer)->ElementIndex;
      seen.text = static_cast<IndexedTextFrame*>(buffer)->Text;
    } else if (code == 24) {
      seen.text = static_cast<VexloWChar*>(buffer);
    }
    return 0;
  };
  // 1024 units are the full area a text getter may use. The zeros also make it a valid empty text
  // for setValueTextAt.
  std::vector<VexloWChar> text(1024, 0);
  c.call(text.data());
  ASSERT_EQ(host.callsTo<ValueAccessCall>().size(), 1u);
  EXPECT_EQ(seen.code, c.code);
  EXPECT_EQ(seen.index, kHostIndex);
  // Unframed calls have no element to compare, so seen.elementIndex still holds its starting value
  // there.
  if (c.framed) {
    EXPECT_EQ(seen.elementIndex, c.elementIndex);
  }
  // The UTF-16 functions hand the caller's own buffer to the host.
  if (c.code >= 69 || c.code == 24) {
    // Pointer equality shows that no intermediate copy is used in either direction.
    EXPECT_EQ(seen.text, text.data());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueCodeTest, ::testing::ValuesIn(codeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostServicesTest, NumbersTravelThroughBufferAndFrame) {
  double sent = 0.0;
  host.onValueAccess = [&](int32_t code, uint32_t, void* buffer) {
    if (code == 0) std::memcpy(&sent, buffer, sizeof sent);
    if (code == 1) *static_cast<double*>(buffer) = 2.25;
    if (code == 67) sent = static_cast<IndexedNumberFrame*>(buffer)->Value;
    if (code == 68) static_cast<IndexedNumberFrame*>(buffer)->Value = -7.5;
    // The same answer is given for all codes. The setters must return it, while the getters must
    // ignore it and return the number found in the buffer or frame.
    return 31;
  };
  EXPECT_EQ(getValue(kObject), 2.25);
  EXPECT_EQ(getValueAt(kObject, 4), -7.5);
  EXPECT_EQ(setValue(kObject, 3.5), 31);
  EXPECT_EQ(sent, 3.5);
  EXPECT_EQ(setValueAt(kObject, 4, 9.75), 31);
  EXPECT_EQ(sent, 9.75);
}

// No handler is set, so nothing is written to the buffers. The zeros expected here show that the
// functions clear them before the call instead of returning leftover memory.
TEST_F(HostServicesTest, SilentHostLeavesZeroNumbersAndEmptyText) {
  EXPECT_EQ(getValue(kObject), 0.0);
  EXPECT_EQ(getValueAt(kObject, 5), 0.0);
  std::vector<char> buffer = filledBuffer(8);
  EXPECT_EQ(getValueText(kObject, buffer.data(), 7), 0);
  EXPECT_EQ(buffer[0], 0);
}

struct UnterminatedCase {
  const char* name;
  std::function<int32_t(VexloWChar*)> call;
};

void PrintTo(const UnterminatedCase& c, std::ostream* out) {
  *out << c.name;
}

class UnterminatedAreaTest : public HostServicesTest,
                             public ::testing::WithParamInterface<UnterminatedCase> {};

TEST_P(UnterminatedAreaTest, CallersAreaIsCutAt1023) {
  host.onValueAccess = [](int32_t code, uint32_t, void* buffer) {
    // Code 70 reaches the text through a pointer in its frame, while code 24 receives the text
    // area directly.
    VexloWChar* area = code == 70 ? static_cast<IndexedTextFrame*>(buffer)->Text
                                  : static_cast<VexloWChar*>(buffer);
    // Fills all 1024 units and leaves no zero, the worst case for a function that then has to
    // measure the text.
    writeUnits(area, repeated(u"x", 1024), false);
    return 0;
  };
  std::vector<VexloWChar> text(1024, 0);
  EXPECT_EQ(GetParam().call(text.data()), 1023);
  // The last unit is overwritten with the terminator, so an x is lost and the length returned is
  // 1023.
  EXPECT_EQ(text[1023], 0);
  EXPECT_EQ(toU16(text.data()), repeated(u"x", 1023));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnterminatedAreaTest,
                         ::testing::Values(UnterminatedCase{"GetValueTextW",
                                                            [](VexloWChar* t) {
                                                              return getValueTextW(kObject, t);
                                                            }},
                                           UnterminatedCase{"GetValueTextAt",
                                                            [](VexloWChar* t) {
                                                              return getValueTextAt(kObject, 3, t);
                                                            }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostServicesTest, WideTextsPassUnchangedAndReturnTheirLength) {
  host.onValueAccess = [](int32_t code, uint32_t, void* buffer) {
    // Starts like the hex form on purpose: the wide functions do not decode it, so all 6 units
    // come back unchanged.
    if (code == 24) writeUnits(static_cast<VexloWChar*>(buffer), u"#0x41\u00e9");
    if (code == 70) writeUnits(static_cast<IndexedTextFrame*>(buffer)->Text, u"\u3042b");
    return 0;
  };
  std::vector<VexloWChar> text(1024, 0);
  EXPECT_EQ(getValueTextW(kObject, text.data()), 6);
  EXPECT_EQ(toU16(text.data()), u"#0x41\u00e9");
  EXPECT_EQ(getValueTextAt(kObject, 2, text.data()), 2);
  EXPECT_EQ(toU16(text.data()), u"\u3042b");

  std::u16string seen;
  host.onValueAccess = [&](int32_t, uint32_t, void* buffer) {
    // The text is copied while the call is running, through the frame that setValueTextAt passes.
    seen = toU16(static_cast<IndexedTextFrame*>(buffer)->Text);
    return 0;
  };
  copyWide(text.data(), u"#0x01\u00e9z");
  // "#0x01" is 5 units and two characters follow, so the result is 7. The text is neither decoded
  // nor encoded on the way out.
  EXPECT_EQ(setValueTextAt(kObject, 9, text.data()), 7);
  EXPECT_EQ(seen, u"#0x01\u00e9z");
}

// ---- signals ----

TEST_F(HostServicesTest, SignalFramesAsTheHostSeesThem) {
  std::vector<TxSetSignalFrame> frames;
  host.onValueAccess = [&](int32_t code, uint32_t index, void* buffer) {
    EXPECT_EQ(code, 66);
    EXPECT_EQ(index, kHostIndex);
    // Each frame is copied, so that the three can be compared after the calls have returned.
    frames.push_back(*static_cast<TxSetSignalFrame*>(buffer));
    // The frame is already stored at this point, so the answers are 41, 42 and 43. Each result is
    // thereby tied to its own call.
    return 40 + static_cast<int32_t>(frames.size());
  };
  EXPECT_EQ(setTxSignalDouble(kObject, 7, 12.5), 41);
  EXPECT_EQ(setTxSignalInteger(kObject, -2, INT64_C(0x0123456789ABCDEF)), 42);
  EXPECT_EQ(setTxSignalNoValue(kObject), 43);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].Signal, 7);
  // Form tells the host which member of Value is set: 0 for Double, 1 for Integer and 2 for no
  // value.
  EXPECT_EQ(frames[0].Form, 0);
  EXPECT_EQ(frames[0].Value.Double, 12.5);
  EXPECT_EQ(frames[1].Signal, -2);
  EXPECT_EQ(frames[1].Form, 1);
  // A 64-bit pattern with differing bytes would reveal a detour through double or a cut to 32
  // bits.
  EXPECT_EQ(frames[1].Value.Integer, INT64_C(0x0123456789ABCDEF));
  EXPECT_EQ(frames[2].Form, 2);
}

// ---- numbered requests ----

struct RequestCase {
  const char* name;
  std::function<int32_t()> call;
  int32_t code;
  uint32_t index;
  // What the host finds in the buffer before it writes: argument(s) and preset result.
  std::vector<int32_t> bufferSeen;  // empty: no module frame is checked
  // True for requests that must pass a null buffer to the host.
  bool nullBuffer;
  int32_t resultWithWritingHost;  // the host writes 99 into the result, returns 5
  int32_t resultWithSilentHost;   // the host writes nothing, returns 5
};

void PrintTo(const RequestCase& c, std::ostream* out) {
  *out << c.name;
}

// Stands for memory owned by the caller. It lives at namespace scope so that the lambdas without
// captures and the test body can use the same address.
int32_t gCallerWord = 0;

std::vector<RequestCase> requestCases() {
  // Requests with a frame return its last word: 99 if the host wrote it, otherwise the preset 0,
  // and the host's own 5 is ignored. For hostRequest603(3, -4) the frame goes from {3, -4, 0} to
  // {3, -4, 99}. Requests that pass the caller's pointer or null have no such word and return the
  // 5.
  return {
      {"Request600", [] { return hostRequest600(); }, 600, 0, {0}, false, 99, 0},
      {"Request601", [] { return hostRequest601(kObject); }, 601, kHostIndex, {0}, false, 99, 0},
      {"Request607", [] { return hostRequest607(kObject); }, 607, kHostIndex, {0}, false, 99, 0},
      {"Request602", [] { return hostRequest602(-17); }, 602, 0, {-17, 0}, false, 99, 0},
      {"Request606", [] { return hostRequest606(8); }, 606, 0, {8, 0}, false, 99, 0},
      {"Request603", [] { return hostRequest603(3, -4); }, 603, 0, {3, -4, 0}, false, 99, 0},
      {"Request604", [] { return hostRequest604(&gCallerWord); }, 604, 0, {}, false, 5, 5},
      {"Request605", [] { return hostRequest605(&gCallerWord); }, 605, 0, {}, false, 5, 5},
      {"Request34", [] { return hostRequest34(); }, 34, 0, {}, true, 5, 5},
      {"Request35", [] { return hostRequest35(); }, 35, 0, {}, true, 5, 5},
  };
}

class HostRequestTest : public HostServicesTest,
                        public ::testing::WithParamInterface<RequestCase> {};

TEST_P(HostRequestTest, PassesItsFrameAndReturnsItsResult) {
  const RequestCase& c = GetParam();
  for (bool writes : {true, false}) {
    SCOPED_TRACE(writes ? "writing host" : "silent host");
    // Drops the call recorded in the previous pass, so that exactly one call is expected in each.
    host.clear();
    std::vector<int32_t> seen;
    void* seenBuffer = nullptr;
    host.onValueAccess = [&](int32_t code, uint32_t index, void* buffer) {
      EXPECT_EQ(code, c.code);
      EXPECT_EQ(index, c.index);
      seenBuffer = buffer;
      if (!c.bufferSeen.empty()) {
        seen.resize(c.bufferSeen.size());
        // The frame is copied before the 99 is written, so seen holds the arguments and the preset
        // result as the function sent them.
        std::memcpy(seen.data(), buffer, seen.size() * sizeof(int32_t));
        // The result is the frame's last word.
        if (writes) static_cast<int32_t*>(buffer)[seen.size() - 1] = 99;
      }
      return 5;
    };
    // A stale word from an earlier call must not leak into the frames.
    gCallerWord = 1234;
    EXPECT_EQ(c.call(), writes ? c.resultWithWritingHost : c.resultWithSilentHost);
    ASSERT_EQ(host.callsTo<ValueAccessCall>().size(), 1u);
    if (!c.bufferSeen.empty()) {
      EXPECT_EQ(seen, c.bufferSeen);
    }
    if (c.nullBuffer) {
      EXPECT_EQ(seenBuffer, nullptr);
    }
    if (c.code == 604 || c.code == 605) {
      // The caller's address must arrive itself, not that of a copy, so that the host can write to
      // the caller's word.
      EXPECT_EQ(seenBuffer, &gCallerWord);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostRequestTest, ::testing::ValuesIn(requestCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Uses TEST without the fixture, because it stores its own table in which every function pointer
// has been zeroed. Each call must then return its neutral result without going through a null
// pointer.
TEST(ValueAccessWithoutHost, NothingIsCalledAndNothingIsInvented) {
  HostFunctionTable empty;
  std::memset(&empty, 0, sizeof empty);
  vexlo::storeHostServices(nullptr, &empty);
  EXPECT_EQ(getValue(kObject), 0.0);
  EXPECT_EQ(setValue(kObject, 1.0), 0);
  EXPECT_EQ(hostRequest603(1, 2), 0);
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(getValueText(kObject, buffer, 3), 0);
  // An empty text still gets its terminator, and the x after it shows that nothing more is
  // written.
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'x');
}

}  // namespace
