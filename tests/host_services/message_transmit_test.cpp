/*
 * Drives the transmit and name-lookup functions against a host double and checks both what reaches
 * the host and what the caller gets back. The transmit cases fill a short and a long record, send
 * one of them and compare the flags, the data address and the untouched records. The lookup cases
 * first check which identifier the host is asked for, then how its wide name ends up in a narrow
 * buffer. Each group is a table of named cases, followed by single tests for failed allocation and
 * for the wide variant. The allocation test swaps a global hook and has to put it back.
 */
#include "vexlo/message_transmit.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/name_buffer.h"
#include "tests/host_services/host_fixture.h"

namespace {

// ---- transmit flags ----

enum class Operation { Message, LongMessage, LongFormat, LongFormatOnLongRecord };

// One transmit call and the flags the host should see. The option matters only to the two
// LongFormat operations; Message and LongMessage ignore it.
struct FlagCase {
  const char* name;
  uint32_t id;
  uint32_t flags;
  Operation operation;
  int option;
  uint32_t expectedFlags;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const FlagCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<FlagCase> flagCases() {
  using O = Operation;
  // An identifier above 0x7FF, judged without bits 29 to 31, adds 0x20. Long format adds 0x1000,
  // and a further 0x4000 when the option is not zero, negative values included. So 0x800 in long
  // format with option 1 gives 0x20 + 0x1000 + 0x4000 = 0x5020, while 0xE00007FF counts as 0x7FF
  // and adds nothing. Bits that are already set stay set.
  return {
      {"Id7FFMessage", 0x7FF, 0, O::Message, 0, 0},
      {"Id7FFLongMessage", 0x7FF, 0, O::LongMessage, 0, 0},
      {"Id7FFLongFormat", 0x7FF, 0, O::LongFormat, 0, 0x1000},
      {"Id7FFLongFormatOption", 0x7FF, 0, O::LongFormat, 1, 0x5000},
      {"Id7FFLongFormatNegativeOption", 0x7FF, 0, O::LongFormat, -9, 0x5000},
      {"Id800Message", 0x800, 0, O::Message, 0, 0x20},
      {"Id800LongMessage", 0x800, 0, O::LongMessage, 0, 0x20},
      {"Id800LongFormat", 0x800, 0, O::LongFormat, 0, 0x1020},
      {"Id800LongFormatOnLongRecord", 0x800, 0, O::LongFormatOnLongRecord, 1, 0x5020},
      {"IdFFFMessage", 0xFFF, 0, O::Message, 0, 0x20},
      {"IdFFFLongFormat", 0xFFF, 0, O::LongFormat, 0, 0x1020},
      {"Bits29To31OnlyMessage", 0xE00007FF, 0, O::Message, 0, 0},
      {"Bits29To31OnlyLongFormat", 0xE0000000, 0, O::LongFormat, 1, 0x5000},
      {"ExtendedFlagStaysOnShortId", 0x123, 0x20, O::Message, 0, 0x20},
      {"ExtendedFlagStaysLongFormat", 0x123, 0x20, O::LongFormat, 0, 0x1020},
      {"HostBitsCarried", 0x1FFFFFFF, 0x80000001, O::LongMessage, 0, 0x80000021},
      {"LongFormatAlreadySet", 0x10, 0x1000, O::LongFormatOnLongRecord, 0, 0x1000},
  };
}

class TransmitFlagTest : public HostServicesTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(TransmitFlagTest, HostReceivesRecordWithAddedBits) {
  const FlagCase& c = GetParam();
  host.onTransmitMessage = [](int32_t, uint32_t, int32_t, uint32_t, const uint8_t*) { return 77; };
  // Records of both layouts, as user logic fills them.
  MessageRecord shortRecord;
  LongMessageRecord longRecord;
  // Clears any padding as well, so the bytewise comparisons at the end work on defined bytes.
  std::memset(&shortRecord, 0, sizeof shortRecord);
  std::memset(&longRecord, 0, sizeof longRecord);
  const bool useLong =
      c.operation == Operation::LongMessage || c.operation == Operation::LongFormatOnLongRecord;
  // The two lengths differ so that a function reading the wrong record or layout shows up in the
  // length and the data.
  const int32_t length = useLong ? 20 : 3;
  std::vector<uint8_t> expectedData;
  // The cast wraps from the sixteenth byte on: the fifteenth is 0xFF, and the next, 0x110, is
  // stored as 0x10.
  for (int i = 0; i < length; ++i) expectedData.push_back(static_cast<uint8_t>(0x11 * (i + 1)));
  shortRecord.Network = longRecord.Network = 6;
  shortRecord.Id = longRecord.Id = c.id;
  shortRecord.Flags = longRecord.Flags = c.flags;
  shortRecord.DataLength = 3;
  longRecord.DataLength = length;
  std::memcpy(shortRecord.Data, expectedData.data(), 3);
  std::memcpy(longRecord.Data, expectedData.data(), expectedData.size());
  const MessageRecord shortBefore = shortRecord;
  // A copy of the whole long record as raw bytes, taken before the call, against which any change
  // to the record shows.
  const std::vector<uint8_t> longBefore(reinterpret_cast<uint8_t*>(&longRecord),
                                        reinterpret_cast<uint8_t*>(&longRecord + 1));

  int result = 0;
  switch (c.operation) {
    case Operation::Message:
      result = transmitMessage(&shortRecord);
      break;
    case Operation::LongMessage:
      result = transmitLongMessage(&longRecord);
      break;
    case Operation::LongFormat:
      result = transmitLongFormat(&shortRecord, c.option);
      break;
    case Operation::LongFormatOnLongRecord:
      // The same function takes either record type. Here it must report all 20 bytes and point at
      // the long record's data.
      result = transmitLongFormat(&longRecord, c.option);
      break;
  }
  EXPECT_EQ(result, 77);
  const auto calls = host.callsTo<TransmitMessageCall>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].network, 6);
  EXPECT_EQ(calls[0].id, c.id);
  EXPECT_EQ(calls[0].dataLength, length);
  EXPECT_EQ(calls[0].flags, c.expectedFlags);
  // The host reads the caller's own data, not a copy.
  EXPECT_EQ(calls[0].dataAddress, useLong ? longRecord.Data : shortRecord.Data);
  EXPECT_EQ(calls[0].data, expectedData);
  // The record itself is never changed.
  EXPECT_EQ(std::memcmp(&shortBefore, &shortRecord, sizeof shortRecord), 0);
  EXPECT_EQ(std::memcmp(longBefore.data(), &longRecord, sizeof longRecord), 0);
}

// The case name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TransmitFlagTest, ::testing::ValuesIn(flagCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- name lookups ----

struct NormaliseCase {
  const char* name;
  uint32_t id;
  // The identifier the host should be asked for, which may differ from the caller's.
  uint32_t sent;
};

void PrintTo(const NormaliseCase& c, std::ostream* out) {
  *out << c.name;
}

class NameLookupTest : public HostServicesTest,
                       public ::testing::WithParamInterface<NormaliseCase> {};

// Shared by both lookup tests. It makes one narrow and one wide call with different second keys,
// so that swapped or altered arguments are noticed.
void expectLookups(HostDouble& host, const NormaliseCase& c) {
  host.clear();
  char narrow[16];
  VexloWChar wide[16];
  getMessageName(c.id, -3, narrow, 16);
  getMessageNameW(c.id, 8, wide, 16);
  const auto calls = host.callsTo<MessageNameCall>();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].id, c.sent);
  EXPECT_EQ(calls[0].secondKey, -3);
  EXPECT_EQ(calls[0].capacity, 16);
  EXPECT_EQ(calls[1].id, c.sent);
  EXPECT_EQ(calls[1].secondKey, 8);
  EXPECT_EQ(calls[1].capacity, 16);
  // The wide lookup lets the host write straight into the caller's buffer. The narrow one needs a
  // conversion in between, so its address is not compared.
  EXPECT_EQ(calls[1].buffer, wide);
}

TEST_P(NameLookupTest, AsksForTheNormalisedIdentifier) {
  expectLookups(host, GetParam());
}

// The mask switch stays on for the rest of the process; the lookups do not depend on it.
TEST_P(NameLookupTest, SameWithTheMaskSwitchOn) {
  enableIdMask();
  expectLookups(host, GetParam());
}

// An identifier above 0x7FF in its low 29 bits is sent with bits 29 to 31 and the low 11 bits
// cleared: 0xFFF becomes 0x800. Others go out unchanged, even with high bits set: 0xE0000123 has
// 0x123 in its low 29 bits, so nothing is cleared.
INSTANTIATE_TEST_SUITE_P(Cases, NameLookupTest,
                         ::testing::Values(NormaliseCase{"IdFFF", 0xFFF, 0x800},
                                           NormaliseCase{"Id7FF", 0x7FF, 0x7FF},
                                           NormaliseCase{"Id0", 0, 0},
                                           NormaliseCase{"Id1FFFFFFF", 0x1FFFFFFF, 0x1FFFF800},
                                           NormaliseCase{"AllBits", 0xFFFFFFFF, 0x1FFFF800},
                                           NormaliseCase{"Bits29To31Only", 0xE0000123, 0xE0000123}),
                         [](const auto& info) { return std::string(info.param.name); });

// Describes what the host writes and returns, and what must then be in the caller's buffer. An
// empty expectedBytes means that not one byte may be written, not even a terminator.
struct NameCase {
  const char* name;
  std::u16string hostName;
  bool hostTerminates;
  int32_t hostResult;
  int capacity;
  int32_t expectedResult;
  std::string expectedBytes;  // at the start of the buffer; every other byte untouched
};

void PrintTo(const NameCase& c, std::ostream* out) {
  *out << c.name;
}

std::vector<NameCase> nameCases() {
  using namespace std::string_literals;
  // The s suffix keeps the written \0 in the string's length, so "Hello\0"s is 6 bytes and the
  // terminator is compared too. In HostLeavesItOpen the five units fill the capacity of 5 with no
  // terminator, and the name is refused. In HostKnowsNone the host writes text but returns 0, so
  // that text must not reach the caller.
  return {
      {"FiveCharacters", u"Hello", true, 1, 16, 1, "Hello\0"s},
      {"ExactFit", u"Hello", true, 1, 6, 1, "Hello\0"s},
      {"HostKnowsNone", u"Hello", true, 0, 16, 0, ""s},
      {"AnyNonZeroHostResult", u"Hi", true, -2, 16, 1, "Hi\0"s},
      {"EmptyName", u"", true, 1, 16, 1, "\0"s},
      {"HostLeavesItOpen", u"Hello", false, 1, 5, 0, ""s},
      {"CapacityZero", u"Hello", true, 1, 0, 0, ""s},
      {"CapacityNegative", u"Hello", true, 1, -4, 0, ""s},
  };
}

class GetMessageNameTest : public HostServicesTest,
                           public ::testing::WithParamInterface<NameCase> {};

TEST_P(GetMessageNameTest, WholeNameOrNothing) {
  const NameCase& c = GetParam();
  host.onMessageName = [&](uint32_t, int32_t, VexloWChar* buffer, int32_t capacity) {
    // A host keeps to the capacity it is given.
    EXPECT_GE(capacity, static_cast<int32_t>(c.hostName.size()) + (c.hostTerminates ? 1 : 0));
    // The expectation above does not stop the test, so this return keeps the double from writing
    // past a buffer that is too small.
    if (capacity < static_cast<int32_t>(c.hostName.size()) + (c.hostTerminates ? 1 : 0)) return 0;
    writeUnits(buffer, c.hostName, c.hostTerminates);
    return c.hostResult;
  };
  // Zero and negative capacities still get one real byte, so a stray write lands in memory that is
  // checked.
  std::vector<char> buffer = filledBuffer(c.capacity > 0 ? c.capacity : 1);
  // Four more filler bytes lie beyond the stated capacity and reveal an overrun. ExactFit has 10
  // bytes: 6 written and 4 that must keep the filler.
  buffer.resize(buffer.size() + 4, static_cast<char>(kFiller));
  EXPECT_EQ(getMessageName(0x123, 5, buffer.data(), c.capacity), c.expectedResult);
  EXPECT_EQ(std::string(buffer.data(), c.expectedBytes.size()), c.expectedBytes);
  EXPECT_EQ(untouchedFrom(buffer, c.expectedBytes.size()), buffer.size() - c.expectedBytes.size());
  // Without a positive capacity the host must not be asked at all.
  EXPECT_EQ(host.callsTo<MessageNameCall>().size(), c.capacity > 0 ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, GetMessageNameTest, ::testing::ValuesIn(nameCases()),
                         [](const auto& info) { return std::string(info.param.name); });

void* failingAllocate(size_t, size_t) {
  return nullptr;
}

TEST_F(HostServicesTest, GetMessageNameWithoutMemoryReturnsZero) {
  vexlo::messageNameAllocate = failingAllocate;
  char buffer[8] = "xxxxxxx";
  const int32_t result = getMessageName(0x10, 0, buffer, 8);
  // Put back before the checks, so the tests that follow can allocate again whatever the outcome
  // here.
  vexlo::messageNameAllocate = std::calloc;
  EXPECT_EQ(result, 0);
  EXPECT_STREQ(buffer, "xxxxxxx");
  // The working buffer is allocated before the host is asked, so a failed allocation leaves no
  // call behind.
  EXPECT_TRUE(host.callsTo<MessageNameCall>().empty());
}

TEST_F(HostServicesTest, GetMessageNameWPassesTheHostsResultAndBuffer) {
  host.onMessageName = [](uint32_t, int32_t, VexloWChar* buffer, int32_t) {
    writeUnits(buffer, u"Brake\u00e9");
    return 42;
  };
  VexloWChar buffer[12];
  // The host's 42 comes back as it is, whereas the narrow lookup turns any non-zero result into 1.
  EXPECT_EQ(getMessageNameW(0x7FF, 1, buffer, 12), 42);
  EXPECT_EQ(toU16(buffer), u"Brake\u00e9");
}

}  // namespace
