// Message events through the real entry point into the two message handlers. The host's bytes
// lie in a heap block of exactly the stated length, so that the sanitizer catches any read past
// what the host supplied.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"

namespace {

struct HostBytes {
  // A size of 0 still gives a non-null pointer, but one with no readable byte behind it.
  explicit HostBytes(size_t size) : size(size), bytes(new uint8_t[size]) {
    // The pattern runs 7, 38, 69 and so on and repeats only after 256 bytes, so shifted data does
    // not match. Its first zero is at index 231, so in short messages a byte that was not copied
    // cannot pass for a delivered one.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + 7);
  }
  size_t size;
  std::unique_ptr<uint8_t[]> bytes;
};

// N comes from the array type, so the check reaches the real end of the record's area. from must
// lie between 0 and N; at N nothing is left to check and the result is true.
template <size_t N>
bool allZeroFrom(const uint8_t (&area)[N], int32_t from) {
  for (size_t i = static_cast<size_t>(from); i < N; ++i) {
    if (area[i] != 0) return false;
  }
  return true;
}

// count may exceed neither the area nor the host's block; with 0 the result is true.
template <size_t N>
bool startsWith(const uint8_t (&area)[N], const HostBytes& host, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (area[i] != host.bytes[i]) return false;
  }
  return true;
}

class EventDispatchTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    userHooks.message = [this](MessageRecord* record) {
      // The copy is taken before the change below, so shortRecords shows what the dispatch
      // delivered, while the change acts on the live record that the dispatch goes on using.
      shortRecords.push_back(*record);
      if (changeShortRecord) changeShortRecord(record);
    };
    userHooks.longMessage = [this](LongMessageRecord* record) {
      // Long records are large, so each has its own heap block and the growing vector moves only
      // pointers.
      longRecords.push_back(std::make_unique<LongMessageRecord>(*record));
    };
  }

  // The stated length is passed separately from the block, so a test can claim more bytes than it
  // supplies. The block must outlive the call.
  void deliver(int32_t network, uint32_t id, int64_t value64, int32_t value32, int32_t length,
               uint32_t flags, const HostBytes& data) {
    KPXVexloExtensionEveryMessage(network, id, value64, value32, length, flags, data.bytes.get());
  }

  std::function<void(MessageRecord*)> changeShortRecord;
  std::vector<MessageRecord> shortRecords;
  std::vector<std::unique_ptr<LongMessageRecord>> longRecords;
};

// The expected short length is the host's length limited to 0 to 16, the long one limited to 0 to
// 4096. The long handler is expected when the long-format flag is set or when the host has more
// bytes than the short record took: 16 bytes give no long record, 17 do.
struct LengthCase {
  int32_t length;
  uint32_t flags;
  size_t hostBytes;  // what the host supplies behind the pointer
  int32_t shortLength;
  bool longCalled;
  int32_t longLength;
};

// INT_MAX: no host can supply that many bytes; the dispatch reads at most 16 and 4096, so a
// 4096-byte block shows that it stays within what it delivers. A negative length delivers no
// bytes, so its block is empty.
const LengthCase kLengthCases[] = {
    {0, 0, 0, 0, false, 0},
    {8, 0, 8, 8, false, 0},
    {8, VEXLO_FLAG_LONG_FORMAT, 8, 8, true, 8},
    {16, 0, 16, 16, false, 0},
    {17, 0, 17, 16, true, 17},
    {20, 0, 20, 16, true, 20},
    {4096, 0, 4096, 16, true, 4096},
    {4097, 0, 4097, 16, true, 4096},
    {5000, 0, 5000, 16, true, 4096},
    {-1, 0, 0, 0, false, 0},
    {-1, VEXLO_FLAG_LONG_FORMAT, 0, 0, true, 0},
    {INT_MIN, 0, 0, 0, false, 0},
    {INT_MAX, 0, 4096, 16, true, 4096},
};

TEST_F(EventDispatchTest, RecordsHoldTheDeliveredBytesAndZeroElsewhere) {
  for (const LengthCase& c : kLengthCases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " flags " << c.flags);
    shortRecords.clear();
    longRecords.clear();
    const HostBytes data(c.hostBytes);
    deliver(3, 0x123, -2, 77, c.length, c.flags, data);

    // Stops the test on a wrong count, since the next line reads element 0.
    ASSERT_EQ(shortRecords.size(), 1u);
    const MessageRecord& s = shortRecords[0];
    EXPECT_EQ(s.DataLength, c.shortLength);
    EXPECT_TRUE(startsWith(s.Data, data, c.shortLength));
    // The rest of the area up to its end must be zero, so that a handler never sees leftovers of
    // an earlier message.
    EXPECT_TRUE(allZeroFrom(s.Data, c.shortLength));
    EXPECT_TRUE(allZeroFrom(s.DataShadow, 0));
    EXPECT_EQ(s.Flags, c.flags);

    ASSERT_EQ(longRecords.size(), c.longCalled ? 1u : 0u);
    if (!c.longCalled) continue;
    const LongMessageRecord& l = *longRecords[0];
    EXPECT_EQ(l.DataLength, c.longLength);
    EXPECT_TRUE(startsWith(l.Data, data, c.longLength));
    EXPECT_TRUE(allZeroFrom(l.Data, c.longLength));
    EXPECT_TRUE(allZeroFrom(l.DataShadow, 0));
    EXPECT_EQ(l.Flags, c.flags);
  }
}

TEST_F(EventDispatchTest, HostValuesAndHeaderReachBothRecordsUnchanged) {
  // 17 bytes is the shortest length that produces a long record without the flag.
  const HostBytes data(17);
  // Bits are set in both halves and in the sign position, so a cut to 32 bits or swapped halves
  // would change the value.
  const int64_t value64 = static_cast<int64_t>(0x8000000100000002ull);
  deliver(-9, 0xABCDEF01, value64, INT32_MIN, 17, 0x80000000u | 0x4000u, data);
  ASSERT_EQ(shortRecords.size(), 1u);
  ASSERT_EQ(longRecords.size(), 1u);
  // Both records are reduced to tuples of the same type so that one set of checks serves them
  // both.
  for (auto [network, id, v64, v32, flags] :
       {std::make_tuple(shortRecords[0].Network, shortRecords[0].Id, shortRecords[0].HostValue64,
                        shortRecords[0].HostValue32, shortRecords[0].Flags),
        std::make_tuple(longRecords[0]->Network, longRecords[0]->Id, longRecords[0]->HostValue64,
                        longRecords[0]->HostValue32, longRecords[0]->Flags)}) {
    EXPECT_EQ(network, -9);
    EXPECT_EQ(id, 0xABCDEF01u);
    EXPECT_EQ(v64, value64);
    EXPECT_EQ(v32, INT32_MIN);
    EXPECT_EQ(flags, 0x80004000u);
  }
}

TEST_F(EventDispatchTest, ChangesMadeByMessageHandlerCarryToTheLongRecord) {
  const HostBytes data(17);
  changeShortRecord = [](MessageRecord* r) {
    r->Network = 42;
    r->Id = 0x7FF;
    r->Flags = 0x1;
    r->HostValue64 = 64;
    r->HostValue32 = 32;
    // The host's first byte is 7, so 0xEE in the long record would reveal a copy from the short
    // one.
    r->Data[0] = 0xEE;
  };
  deliver(3, 0x123, 1, 2, 17, 0, data);
  ASSERT_EQ(longRecords.size(), 1u);
  const LongMessageRecord& l = *longRecords[0];
  EXPECT_EQ(l.Network, 42);
  EXPECT_EQ(l.Id, 0x7FFu);
  EXPECT_EQ(l.Flags, 0x1u);
  EXPECT_EQ(l.HostValue64, 64);
  EXPECT_EQ(l.HostValue32, 32);
  // The data comes from the host again, not from the short record.
  EXPECT_EQ(l.DataLength, 17);
  EXPECT_TRUE(startsWith(l.Data, data, 17));
}

TEST_F(EventDispatchTest, MessageHandlerDecidesWhetherTheLongRecordFollows) {
  struct Case {
    const char* what;
    int32_t length;
    std::function<void(MessageRecord*)> change;
    bool longCalled;
  };
  // The decision uses DataLength as the handler leaves it. Claiming 17 of 17 bytes leaves nothing
  // over and suppresses the long record; cutting 8 to 7 leaves one byte over and brings it about,
  // with all 8 bytes from the host.
  const Case cases[] = {
      {"adds the long-format flag", 8, [](MessageRecord* r) { r->Flags |= VEXLO_FLAG_LONG_FORMAT; },
       true},
      {"claims all 17 bytes", 17, [](MessageRecord* r) { r->DataLength = 17; }, false},
      {"shortens an 8-byte message", 8, [](MessageRecord* r) { r->DataLength = 7; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    longRecords.clear();
    changeShortRecord = c.change;
    const HostBytes data(static_cast<size_t>(c.length));
    deliver(1, 0x100, 0, 0, c.length, 0, data);
    ASSERT_EQ(longRecords.size(), c.longCalled ? 1u : 0u);
    if (c.longCalled) {
      EXPECT_EQ(longRecords[0]->DataLength, c.length);
      EXPECT_TRUE(startsWith(longRecords[0]->Data, data, c.length));
    }
  }
}

TEST_F(EventDispatchTest, IdentifierMaskAppliesOnlyToFlaggedRecordsWhileEnabled) {
  struct Case {
    bool maskOn;
    uint32_t id, flags, expected;
  };
  const uint32_t ext = VEXLO_FLAG_EXTENDED_ID;
  // Masking keeps bits 11 to 28: 0x12345678 becomes 0x12345000, and 0xE00007FF, which has none of
  // them, becomes 0. A record with every flag except the extended one keeps its identifier.
  const Case cases[] = {
      {true, 0x1FFFFFFF, ext, 0x1FFFF800},
      {true, 0x1FFFFFFF, 0, 0x1FFFFFFF},
      {true, 0xFFFFFFFF, ext, 0x1FFFF800},
      {true, 0xE00007FF, ext, 0},
      {true, 0x7FF, ext, 0},
      {true, 0x12345678, ext | VEXLO_FLAG_LONG_FORMAT, 0x12345000},
      {true, 0x12345678, ~ext, 0x12345678},
      {false, 0x1FFFFFFF, ext, 0x1FFFFFFF},
      {false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {false, 0x7FF, 0, 0x7FF},
  };
  const HostBytes data(17);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << c.id << " flags " << c.flags << " mask " << c.maskOn);
    // enableIdMask() only switches the mask on, so it is cleared here before each case; otherwise
    // the later cases without a mask would inherit it.
    vexlo::idMaskEnabled = 0;
    if (c.maskOn) enableIdMask();
    shortRecords.clear();
    longRecords.clear();
    deliver(1, c.id, 0, 0, 17, c.flags, data);
    ASSERT_EQ(shortRecords.size(), 1u);
    ASSERT_EQ(longRecords.size(), 1u);
    EXPECT_EQ(shortRecords[0].Id, c.expected);
    EXPECT_EQ(longRecords[0]->Id, c.expected);
    EXPECT_EQ(shortRecords[0].Flags, c.flags);
  }
}

TEST_F(EventDispatchTest, MaskIsNotAppliedAgainToTheLongRecord) {
  enableIdMask();
  // Puts back the low bits that the mask removed. They survive into the long record because
  // masking happens once, before the short handler runs.
  changeShortRecord = [](MessageRecord* r) { r->Id = 0x1FFFFFFF; };
  const HostBytes data(17);
  deliver(1, 0x1FFFFFFF, 0, 0, 17, VEXLO_FLAG_EXTENDED_ID, data);
  ASSERT_EQ(shortRecords.size(), 1u);
  EXPECT_EQ(shortRecords[0].Id, 0x1FFFF800u);
  ASSERT_EQ(longRecords.size(), 1u);
  EXPECT_EQ(longRecords[0]->Id, 0x1FFFFFFFu);
}

TEST(ExtendedIdTest, OnlyBits11To28MakeAnIdentifierExtended) {
  struct Case {
    uint32_t id;
    int extended;
  };
  // 0x800 and 0x10000000 are the lowest and highest single bits that count. 0x20000000 lies just
  // above the range, and 0xFFFFFFFF counts because of its middle bits, whatever the top three
  // hold.
  const Case cases[] = {{0x7FF, 0},      {0, 0},          {0x800, 1},
                        {0x1FFFFFFF, 1}, {0xE0000000, 0}, {0xE00007FF, 0},
                        {0x10000000, 1}, {0x20000000, 0}, {0xFFFFFFFF, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(isExtendedId(c.id), c.extended) << std::hex << c.id;
  }
}

TEST_F(EventDispatchTest, PendingGateCallsNeitherHandler) {
  // The delay is set before BeforeStarted, from which point the gate is pending.
  setStartDelay(500);
  KPXVexloExtensionBeforeStarted();
  const HostBytes data(17);
  deliver(1, 0x100, 0, 0, 17, VEXLO_FLAG_LONG_FORMAT, data);
  EXPECT_TRUE(shortRecords.empty());
  EXPECT_TRUE(longRecords.empty());
  // The gate opens when exactly 500 ms have passed, not one tick later.
  fakeClock.tick = kStartTick + 500;
  deliver(1, 0x100, 0, 0, 17, VEXLO_FLAG_LONG_FORMAT, data);
  // One record and not two: the message that arrived while the gate was pending is dropped, not
  // delivered later.
  EXPECT_EQ(shortRecords.size(), 1u);
  EXPECT_EQ(longRecords.size(), 1u);
}

}  // namespace
