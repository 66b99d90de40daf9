// DB_Trigger_Velmo as the worked case, and the edges of changed bytes, encodes and the mask.
#include <cstring>

#include "tests/database/database_fixture.h"

namespace {

// Scripts a host whose answers the tests adjust through the fields, which the callbacks read at
// each call.
struct MessageObjectsTest : DatabaseTest {
  // Shows in the physical values which load produced them: 100, 101, 102 after the first, 200,
  // 201, 202 after the second.
  int loads = 0;
  // Nine bits set: too many for an 8-bit slot, but it fits 16 and 32 bits.
  uint64_t rawAnswer = 0x1FF;
  uint32_t loadedId = 0x123;
  uint32_t loadedFlags = 0;

  // Each load writes DataLength 8, data bytes 0x10.., physical values 100 * load + i, and every
  // raw value `rawAnswer`.
  void SetUp() override {
    // The base installs the double and resets the variables and the mask, so it has to run too.
    DatabaseTest::SetUp();
    host.onObjectInit = [this](int32_t, uint32_t, void*, int32_t* network, int32_t* dataLength,
                               int32_t capacity, void*, uint32_t* id, uint32_t* flags,
                               uint8_t* data, double* values, int32_t valueCapacity, int32_t*,
                               int64_t*, int32_t*) {
      // Counted before the values are written, so the first load starts at 100, not 0.
      ++loads;
      *network = 3;
      *dataLength = 8;
      *id = loadedId;
      *flags = loadedFlags;
      for (int32_t i = 0; i < capacity; ++i) data[i] = static_cast<uint8_t>(0x10 + i);
      for (int32_t i = 0; i < valueCapacity; ++i) values[i] = 100.0 * loads + i;
    };
    host.onObjectRawValues = [this](int32_t, uint32_t, uint64_t* raws, int32_t capacity, int32_t*) {
      for (int32_t i = 0; i < capacity; ++i) raws[i] = rawAnswer;
    };
  }
};

TEST_F(MessageObjectsTest, TriggerVelmoWorkedExample) {
  DB_Trigger_Velmo record = {};
  DB_Trigger_Velmo_Init(&record);
  const auto load = host.callsTo<ObjectInitCall>().at(0);
  EXPECT_EQ(load.messageKind, 0);
  EXPECT_EQ(load.index, 42u);
  EXPECT_EQ(load.capacity, 16);
  EXPECT_EQ(load.valueCapacity, 3);
  EXPECT_EQ(sizeof record.Signal0.RawValue, 1u);
  EXPECT_EQ(sizeof record.Signal1.RawValue, 4u);
  EXPECT_EQ(sizeof record.Signal2.RawValue, 1u);
  // The 0x1FF from the host loses its ninth bit in the one-byte slots and survives in the
  // four-byte one.
  EXPECT_EQ(record.Signal0.RawValue, 0xFF);
  EXPECT_EQ(record.Signal1.RawValue, 0x1FFu);
  EXPECT_EQ(record.Signal2.RawValue, 0xFF);
  uint64_t raws[3] = {};
  DB_Trigger_Velmo_GetRawValues(&record, raws);
  EXPECT_EQ(raws[0], 255u);
  EXPECT_EQ(raws[1], 511u);
  EXPECT_EQ(raws[2], 255u);

  EXPECT_EQ(DB_Trigger_Velmo_Transmit(&record), 0);
  EXPECT_EQ(DB_Trigger_Velmo_TransmitRaw(&record), 0);
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).values,
            (std::vector<double>{100.0, 101.0, 102.0}));
  EXPECT_EQ(host.callsTo<ObjectTransmitRawCall>().at(0).rawValues,
            (std::vector<uint64_t>{255, 511, 255}));
}

TEST_F(MessageObjectsTest, SlotsTruncateToTheirWidthAndReadBackZeroExtended) {
  // DB_Report_Message__Velmo_Norl2__Velmo: 64, 64, 64, 16, 16, 8, 8, 8, 8, 8, 8 bits, 4096 bytes.
  rawAnswer = 0xFEDCBA9876543210u;
  DB_Report_Message__Velmo_Norl2__Velmo record = {};
  DB_Report_Message__Velmo_Norl2__Velmo_Init(&record);
  // Each slot keeps the low bits of its own width: 16 bits leave 0x3210, 8 bits leave 0x10.
  EXPECT_EQ(record.Signal0.RawValue, 0xFEDCBA9876543210u);
  EXPECT_EQ(record.Signal3.RawValue, 0x3210u);
  EXPECT_EQ(record.Signal5.RawValue, 0x10u);
  uint64_t raws[11] = {};
  DB_Report_Message__Velmo_Norl2__Velmo_GetRawValues(&record, raws);
  EXPECT_EQ(raws[2], 0xFEDCBA9876543210u);
  EXPECT_EQ(raws[4], 0x3210u);
  EXPECT_EQ(raws[10], 0x10u);

  rawAnswer = 0x1FF;
  DB_Report_Message_Velmo bits16 = {};  // 16, 16, 16, 16, 8, ...
  DB_Report_Message_Velmo_Init(&bits16);
  EXPECT_EQ(bits16.Signal0.RawValue, 0x1FF);
  EXPECT_EQ(bits16.Signal4.RawValue, 0xFF);

  // An 8-bit slot holding 0xFF reads back as 255, never negative.
  DB_Velmo_MIC_Velmo mic = {};
  // Set by hand without a load, since reading the slots needs only the record.
  mic.Signal0.RawValue = 0xFF;
  uint64_t out = 0;
  DB_Velmo_MIC_Velmo_GetRawValues(&mic, &out);
  EXPECT_EQ(out, 255u);
}

TEST_F(MessageObjectsTest, SignalValuesTheHostDoesNotWriteArriveAsZero) {
  host.onObjectInit = nullptr;
  host.onObjectRawValues = nullptr;
  DB_Trigger_Velmo record;
  // The 0x5A filling tells cleared fields from untouched ones, which an all-zero record could not.
  std::memset(&record, 0x5A, sizeof record);
  DB_Trigger_Velmo_Init(&record);
  // Slots are filled from arrays zeroed before the host calls, so the old 0x5A contents are
  // replaced by zero.
  EXPECT_EQ(record.Signal0.PhysicalValue, 0.0);
  EXPECT_EQ(record.Signal1.RawValue, 0u);
  // Header fields that the host does not write keep their content; the shadow follows Data.
  EXPECT_EQ(record.DataLength, 0x5A5A5A5A);
  EXPECT_EQ(std::memcmp(record.Data, record.DataShadow, 16), 0);
}

// Physical and raw values are independent: _Transmit sends the physical ones and _TransmitRaw the
// raw ones, and neither converts from the other.
TEST_F(MessageObjectsTest, FreshRecordTransmitsTheSlotValuesAsTheCallerLeftThem) {
  DB_Trigger_Velmo record = {};
  DB_Trigger_Velmo_Init(&record);
  record.Signal1.PhysicalValue = 7.5;
  record.Signal2.RawValue = 9;
  // Removes the load from _Init, so an empty ObjectInitCall list means no reload.
  host.clear();
  DB_Trigger_Velmo_Transmit(&record);
  DB_Trigger_Velmo_TransmitRaw(&record);
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  EXPECT_TRUE(host.callsTo<ObjectInitCall>().empty());
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).values,
            (std::vector<double>{100.0, 7.5, 102.0}));
  // Signal1 still has raw 511 although its physical value was set to 7.5.
  EXPECT_EQ(host.callsTo<ObjectTransmitRawCall>().at(0).rawValues,
            (std::vector<uint64_t>{255, 511, 9}));
}

// A caller who changes both bytes and signal values loses the signal changes, because the reload
// overwrites every slot.
TEST_F(MessageObjectsTest, AChangeWithinDataLengthIsHandedOverAndTheRecordReloaded) {
  DB_Trigger_Velmo record = {};
  DB_Trigger_Velmo_Init(&record);
  record.Signal0.PhysicalValue = -1.0;  // replaced by the reload: byte changes win
  record.Data[0] = 0xAB;
  host.clear();
  DB_Trigger_Velmo_Transmit(&record);
  // The order matters: the host must have the bytes before the reload decodes them, and the
  // transmit comes last so that it sends the reloaded values.
  EXPECT_EQ(host.entries(),
            (std::vector<std::string>{"hostObjectSetData", "hostObjectInit", "hostObjectRawValues",
                                      "hostObjectTransmit"}));
  const auto handed = host.callsTo<ObjectSetDataCall>().at(0);
  EXPECT_EQ(handed.messageKind, 0);
  EXPECT_EQ(handed.index, 42u);
  EXPECT_EQ(handed.dataLength, 8);
  // DataLength bytes are handed over, 8 of the 16.
  std::vector<uint8_t> expected = {0xAB, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  EXPECT_EQ(handed.data, expected);
  // The second load gives 100 * 2 + i, and the -1.0 is gone.
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).values,
            (std::vector<double>{200.0, 201.0, 202.0}));
  // The reload refreshes the shadow, so the same change is not handed over twice.
  EXPECT_EQ(std::memcmp(record.Data, record.DataShadow, 16), 0);
}

TEST_F(MessageObjectsTest, AChangeBeyondDataLengthIsSeenByTransmitRawOnly) {
  DB_Trigger_Velmo record = {};
  DB_Trigger_Velmo_Init(&record);
  // Byte 12 lies past DataLength 8 but inside the capacity of 16.
  record.Data[12] = 0xAB;
  host.clear();
  // _Transmit compares the first DataLength bytes, _TransmitRaw the whole capacity.
  DB_Trigger_Velmo_Transmit(&record);
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().size(), 1u);
  DB_Trigger_Velmo_TransmitRaw(&record);
  EXPECT_EQ(host.entries(),
            (std::vector<std::string>{"hostObjectTransmit", "hostObjectSetData", "hostObjectInit",
                                      "hostObjectRawValues", "hostObjectTransmitRaw"}));
  const auto handed = host.callsTo<ObjectSetDataCall>().at(0);
  EXPECT_EQ(handed.messageKind, 0);
  EXPECT_EQ(handed.index, 42u);
  // The length handed over remains DataLength; it is not extended to reach the changed byte.
  EXPECT_EQ(handed.dataLength, 8);
}

TEST_F(MessageObjectsTest, LongMessagesCompareOverTheirWholeCapacity) {
  DB_Velmo_Device_Status_Velmo_db49 record = {};
  DB_Velmo_Device_Status_Velmo_db49_Init(&record);
  const auto load = host.callsTo<ObjectInitCall>().at(0);
  EXPECT_EQ(load.messageKind, 0);
  EXPECT_EQ(load.index, 49u);
  EXPECT_EQ(load.capacity, 4096);
  EXPECT_EQ(load.valueCapacity, 4);
  EXPECT_EQ(std::memcmp(record.Data, record.DataShadow, 4096), 0);
  // 0x10 + 4000 is 4016, which wraps to 0xB0.
  EXPECT_EQ(record.DataShadow[4000], static_cast<uint8_t>(0x10 + 4000));
  record.Data[4000] ^= 1;
  host.clear();
  DB_Velmo_Device_Status_Velmo_db49_Transmit(&record);
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  DB_Velmo_Device_Status_Velmo_db49_TransmitRaw(&record);
  EXPECT_EQ(host.callsTo<ObjectSetDataCall>().size(), 1u);

  DB_Report_Message__Velmo_Norl2__Velmo norl2 = {};
  DB_Report_Message__Velmo_Norl2__Velmo_Init(&norl2);
  // Takes the latest load, because the raw transmit above added a reload of its own.
  const auto norl2Load = host.callsTo<ObjectInitCall>().back();
  EXPECT_EQ(norl2Load.messageKind, 0);
  EXPECT_EQ(norl2Load.index, 3u);
  EXPECT_EQ(norl2Load.capacity, 4096);
  EXPECT_EQ(norl2Load.valueCapacity, 11);
}

// The shadow stands for the bytes the host last accepted or supplied. It moves with Data only
// after a successful encode.
TEST_F(MessageObjectsTest, ARefusedEncodeLeavesTheShadowAlone) {
  DB_Trigger_Velmo record = {};
  DB_Trigger_Velmo_Init(&record);
  host.onObjectEncode = [](int32_t, uint32_t, const void*, int32_t, uint8_t* data, int32_t) {
    data[1] = 0xEE;  // writes, yet refuses
    return 0;
  };
  EXPECT_EQ(DB_Trigger_Velmo_UpdateBytesFromPhysical(&record), 0);
  EXPECT_EQ(DB_Trigger_Velmo_UpdateBytesFromRaw(&record), 0);
  // Data and shadow now differ at byte 1, so a transmit at this point would hand the bytes over.
  EXPECT_EQ(record.DataShadow[1], 0x11);
  EXPECT_EQ(record.Data[1], 0xEE);

  host.onObjectEncode = [](int32_t, uint32_t, const void*, int32_t, uint8_t* data, int32_t) {
    data[2] = 0xCC;
    return -3;  // any non-zero result counts as encoded
  };
  EXPECT_EQ(DB_Trigger_Velmo_UpdateBytesFromRaw(&record), 1);
  // Success copies all of Data, which also brings in the 0xEE left by the refused calls.
  EXPECT_EQ(record.DataShadow[1], 0xEE);
  EXPECT_EQ(record.DataShadow[2], 0xCC);
  EXPECT_EQ(std::memcmp(record.Data, record.DataShadow, 16), 0);
  // The refused raw encode was recorded first, so the successful one is last.
  const auto encode = host.callsTo<ObjectEncodeRawCall>().back();
  EXPECT_EQ(encode.messageKind, 0);
  EXPECT_EQ(encode.index, 42u);
  EXPECT_EQ(encode.count, 3);
  EXPECT_EQ(encode.dataLength, 8);
  EXPECT_EQ(encode.dataAddress, record.Data);
}

TEST_F(MessageObjectsTest, AMessageWithoutSignalsNeverHandsBytesOver) {
  DB_KLIX_Clock_Edge_Velmo record = {};
  DB_KLIX_Clock_Edge_Velmo_Init(&record);
  const auto load = host.callsTo<ObjectInitCall>().at(0);
  EXPECT_EQ(load.messageKind, 0);
  EXPECT_EQ(load.index, 22u);
  EXPECT_EQ(load.capacity, 16);
  EXPECT_EQ(load.valueCapacity, 0);
  EXPECT_TRUE(load.valuesWereNull);
  EXPECT_TRUE(host.callsTo<ObjectRawValuesCall>().empty());
  // One change inside DataLength and one beyond it: with signals, the first would trigger a
  // hand-over in both transmits.
  record.Data[0] ^= 0xFF;
  record.Data[15] ^= 0xFF;
  host.onObjectTransmit = [](int32_t, uint32_t, const uint8_t*, int32_t, int32_t, const void*,
                             int32_t) { return -9; };
  // Transmit results come back as they are, negative ones included.
  EXPECT_EQ(DB_KLIX_Clock_Edge_Velmo_Transmit(&record), -9);
  EXPECT_EQ(DB_KLIX_Clock_Edge_Velmo_TransmitRaw(&record), -9);
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  EXPECT_EQ(host.callsTo<ObjectInitCall>().size(), 1u);
  const auto sent = host.callsTo<ObjectTransmitRawCall>().at(0);
  EXPECT_EQ(sent.messageKind, 0);
  EXPECT_EQ(sent.index, 22u);
  EXPECT_EQ(sent.dataLength, 8);
  EXPECT_EQ(sent.network, 3);
  EXPECT_EQ(sent.count, 0);
  EXPECT_TRUE(sent.rawValuesWereNull);
}

TEST_F(MessageObjectsTest, TheIdentifierMaskAppliesOnLoad) {
  DB_Trigger_Velmo record = {};
  loadedId = 0xFFF;
  loadedFlags = 0x20;
  DB_Trigger_Velmo_Init(&record);
  EXPECT_EQ(record.Id, 0xFFFu);  // mask off

  enableIdMask();
  // enableIdMask takes no record, so the mask takes effect with the next load: 0xFFF loses its low
  // 11 bits and becomes 0x800.
  DB_Trigger_Velmo_Init(&record);
  EXPECT_EQ(record.Id, 0x800u);
  loadedId = 0xFFFFFFFF;
  DB_KLIX_Clock_Edge_Velmo plain = {};
  // loadedFlags is still 0x20, and a message without signals is masked in the same way.
  DB_KLIX_Clock_Edge_Velmo_Init(&plain);
  // Both ends are cut: the top 3 bits and the low 11 bits go.
  EXPECT_EQ(plain.Id, 0x1FFFF800u);  // not 0x1FFFFFFF

  // With the 0x20 flag gone, the mask stays on but has no effect.
  loadedId = 0xFFF;
  loadedFlags = 0;
  DB_Trigger_Velmo_Init(&record);
  EXPECT_EQ(record.Id, 0xFFFu);
  EXPECT_EQ(record.Flags, 0u);
}

// The length goes to the host unchanged, while the comparison is held to the bytes Data really
// has.
TEST_F(MessageObjectsTest, ADataLengthOutsideTheCapacityIsPassedOnButNeverReadPast) {
  DB_Trigger_Velmo record = {};
  host.onObjectInit = [](int32_t, uint32_t, void* hostBlock, int32_t*, int32_t* dataLength, int32_t,
                         void*, uint32_t*, uint32_t*, uint8_t* data, double*, int32_t, int32_t*,
                         int64_t*, int32_t*) {
    std::memset(hostBlock, 0x77, 72);
    std::memset(data, 0x01, 16);
    *dataLength = 8;
  };
  DB_Trigger_Velmo_Init(&record);
  // 40 bytes from Data stay inside the record, so the host double may read them; a comparison of
  // 40 bytes would run into DataShadow and HostBlock and see a difference.
  record.DataLength = 40;
  host.clear();
  DB_Trigger_Velmo_Transmit(&record);
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).dataLength, 40);

  record.DataLength = -4;
  record.Data[0] = 9;
  host.clear();
  // A negative length leaves no bytes to compare, so the changed byte 0 goes unseen.
  DB_Trigger_Velmo_Transmit(&record);
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).dataLength, -4);
  // _TransmitRaw compares by capacity, sees byte 0 and hands over the record, still with length
  // -4.
  DB_Trigger_Velmo_TransmitRaw(&record);
  EXPECT_EQ(host.callsTo<ObjectSetDataCall>().at(0).dataLength, -4);
}

TEST_F(MessageObjectsTest, InitHandsTheHostTheRecordsOwnFields) {
  DB_Trigger_Velmo record = {};
  bool checked = false;
  host.onObjectInit = [&](int32_t kind, uint32_t index, void* hostBlock, int32_t* network,
                          int32_t* dataLength, int32_t capacity, void* hostExtra, uint32_t* id,
                          uint32_t* flags, uint8_t* data, double* values, int32_t valueCapacity,
                          int32_t* countWritten, int64_t* hostValue64, int32_t* hostValue32) {
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(index, 42u);
    EXPECT_EQ(hostBlock, record.HostBlock);
    EXPECT_EQ(network, &record.Network);
    EXPECT_EQ(dataLength, &record.DataLength);
    EXPECT_EQ(capacity, 16);
    EXPECT_EQ(hostExtra, record.HostExtra);
    EXPECT_EQ(id, &record.Id);
    EXPECT_EQ(flags, &record.Flags);
    EXPECT_EQ(data, record.Data);
    // The record keeps each physical value in its own slot, so there is no field whose address a
    // plain array of doubles could match.
    EXPECT_NE(values, nullptr);
    EXPECT_EQ(valueCapacity, 3);
    EXPECT_NE(countWritten, nullptr);
    EXPECT_EQ(hostValue64, &record.HostValue64);
    EXPECT_EQ(hostValue32, &record.HostValue32);
    *countWritten = 1;  // fewer than N: not consulted
    checked = true;
  };
  DB_Trigger_Velmo_Init(&record);
  EXPECT_TRUE(checked);
  const auto raws = host.callsTo<ObjectRawValuesCall>().at(0);
  EXPECT_EQ(raws.messageKind, 0);
  EXPECT_EQ(raws.index, 42u);
  // Still all 3 slots, although the load reported 1 value written.
  EXPECT_EQ(raws.capacity, 3);
  EXPECT_NE(raws.countWritten, nullptr);
}

}  // namespace
