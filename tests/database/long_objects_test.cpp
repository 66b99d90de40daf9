// The message object MG_DTC_Resp_ABS_HS_CAN and the transmit message
// TX_DTC_Resp_ABS_HS_CAN.
#include <cstring>

#include "tests/database/database_fixture.h"

namespace {

using LongObjectsTest = DatabaseTest;

// The host must get pointers into the record itself, so that what it writes lands in the caller's
// fields.
TEST_F(LongObjectsTest, InitPassesTheSixteenArgumentsInOrder) {
  TX_DTC_Resp_ABS_HS_CAN record = {};
  // The variable's low 16 bits alone form the index handed over: 0x10007 gives 7.
  TX_DTC_Resp_ABS_HS_CAN_Index = 0x10007;
  // Guards against a silent pass: without it, a load that never reached the callback would skip
  // every expectation.
  bool checked = false;
  host.onObjectInit = [&](int32_t kind, uint32_t index, void* hostBlock, int32_t* network,
                          int32_t* dataLength, int32_t capacity, void* hostExtra, uint32_t* id,
                          uint32_t* flags, uint8_t* data, double* values, int32_t valueCapacity,
                          int32_t* countWritten, int64_t* hostValue64, int32_t* hostValue32) {
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(index, 7u);
    EXPECT_EQ(hostBlock, record.HostBlock);
    EXPECT_EQ(network, &record.Network);
    EXPECT_EQ(dataLength, &record.DataLength);
    EXPECT_EQ(capacity, 4096);
    EXPECT_EQ(hostExtra, record.HostExtra);
    EXPECT_EQ(id, &record.Id);
    EXPECT_EQ(flags, &record.Flags);
    EXPECT_EQ(data, record.Data);
    // Without signals there is no value array, yet a place for the count is still passed.
    EXPECT_EQ(values, nullptr);
    EXPECT_EQ(valueCapacity, 0);
    EXPECT_NE(countWritten, nullptr);
    EXPECT_EQ(hostValue64, &record.HostValue64);
    EXPECT_EQ(hostValue32, &record.HostValue32);
    checked = true;
  };
  TX_DTC_Resp_ABS_HS_CAN_Init(&record);
  EXPECT_TRUE(checked);
  EXPECT_EQ(host.calls().size(), 1u);  // no raw values, nothing else

  MG_DTC_Resp_ABS_HS_CAN message = {};
  // The callback expects kind 2 and the first record's addresses, so it has to go before the kind
  // 1 record is loaded.
  host.onObjectInit = nullptr;
  MG_DTC_Resp_ABS_HS_CAN_Init(&message);
  const auto load = host.callsTo<ObjectInitCall>().at(1);
  EXPECT_EQ(load.messageKind, 1);
  EXPECT_EQ(load.index, 0u);
  EXPECT_EQ(load.capacity, 4096);
  EXPECT_EQ(load.valueCapacity, 0);
  EXPECT_TRUE(load.valuesWereNull);
}

// The shadow copy is sized by the capacity. If it followed the 3 in DataLength, the shadow would
// stay zero from byte 3 on.
TEST_F(LongObjectsTest, InitCopiesAll4096BytesWhateverDataLengthSays) {
  TX_DTC_Resp_ABS_HS_CAN record = {};
  host.onObjectInit = [](int32_t, uint32_t, void*, int32_t*, int32_t* dataLength, int32_t, void*,
                         uint32_t*, uint32_t*, uint8_t* data, double*, int32_t, int32_t*, int64_t*,
                         int32_t*) {
    *dataLength = 3;
    // The pattern runs from 1 to 251 and is never zero, so a byte the copy missed cannot match.
    // The last one is 4095 % 251 + 1 = 80.
    for (int i = 0; i < 4096; ++i) data[i] = static_cast<uint8_t>(i % 251 + 1);
  };
  TX_DTC_Resp_ABS_HS_CAN_Init(&record);
  EXPECT_EQ(record.DataLength, 3);
  EXPECT_EQ(std::memcmp(record.Data, record.DataShadow, 4096), 0);
  EXPECT_EQ(record.DataShadow[4095], static_cast<uint8_t>(4095 % 251 + 1));
}

TEST_F(LongObjectsTest, NothingIsClearedBeforeTheLoad) {
  TX_DTC_Resp_ABS_HS_CAN record;
  std::memset(&record, 0, sizeof record);
  // Each field gets a non-zero seed, so a clear before the load would show up below.
  record.Network = 5;
  record.DataLength = 11;
  record.Id = 0xFFF;
  record.Flags = 0x20;
  record.Data[100] = 0x42;
  record.HostBlock[0] = 0x99;
  enableIdMask();
  TX_DTC_Resp_ABS_HS_CAN_Init(&record);  // the host writes nothing
  EXPECT_EQ(record.Network, 5);
  EXPECT_EQ(record.DataLength, 11);
  EXPECT_EQ(record.HostBlock[0], 0x99);
  // The shadow is filled from Data after the load, so it takes over the seeded byte although the
  // host wrote none.
  EXPECT_EQ(record.DataShadow[100], 0x42);
  // Flags still holds the seeded 0x20, which lets the mask clear the low 11 bits: 0xFFF becomes
  // 0x800.
  EXPECT_EQ(record.Id, 0x800u);  // the mask still applies
}

TEST_F(LongObjectsTest, TheIdentifierMaskAppliesOnlyWhenOnAndFlagged) {
  // Captured by reference, so the next load reports whatever was assigned last.
  uint32_t flagsToWrite = 0x20;
  host.onObjectInit = [&](int32_t, uint32_t, void*, int32_t*, int32_t*, int32_t, void*,
                          uint32_t* id, uint32_t* flags, uint8_t*, double*, int32_t, int32_t*,
                          int64_t*, int32_t*) {
    *id = 0xFFF;
    *flags = flagsToWrite;
  };
  MG_DTC_Resp_ABS_HS_CAN record = {};
  MG_DTC_Resp_ABS_HS_CAN_Init(&record);
  // The fixture's SetUp switches the mask off, so the flag alone changes nothing.
  EXPECT_EQ(record.Id, 0xFFFu);
  enableIdMask();
  MG_DTC_Resp_ABS_HS_CAN_Init(&record);
  EXPECT_EQ(record.Id, 0x800u);
  // 0x1000 has bit 0x20 clear, so the identifier passes unmasked although the mask is on.
  flagsToWrite = 0x1000;
  MG_DTC_Resp_ABS_HS_CAN_Init(&record);
  EXPECT_EQ(record.Id, 0xFFFu);
}

TEST_F(LongObjectsTest, TransmitHandsOverExactlyTheRecordsNetworkLengthAndData) {
  TX_DTC_Resp_ABS_HS_CAN_Index = 12;
  host.onObjectInit = [](int32_t, uint32_t, void*, int32_t* network, int32_t* dataLength, int32_t,
                         void*, uint32_t*, uint32_t*, uint8_t* data, double*, int32_t, int32_t*,
                         int64_t*, int32_t*) {
    *network = 4;
    *dataLength = 64;
    for (int i = 0; i < 64; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  };
  host.onObjectTransmit = [](int32_t, uint32_t, const uint8_t*, int32_t, int32_t, const void*,
                             int32_t) { return 31; };
  // As the main-thread loop does it.
  TX_DTC_Resp_ABS_HS_CAN record = {};
  TX_DTC_Resp_ABS_HS_CAN_Init(&record);
  // These changes must follow _Init, whose load sets DataLength to 64 and byte 0 to 0xA0.
  record.DataLength = 10;
  record.Data[0] = 1;
  record.DataShadow[0] = 0xEE;  // not consulted
  EXPECT_EQ(TX_DTC_Resp_ABS_HS_CAN_Transmit(&record), 31);
  const auto sent = host.callsTo<ObjectTransmitCall>().at(0);
  EXPECT_EQ(sent.messageKind, 2);
  EXPECT_EQ(sent.index, 12u);
  EXPECT_EQ(sent.dataLength, 10);
  EXPECT_EQ(sent.network, 4);
  EXPECT_EQ(sent.count, 0);
  EXPECT_TRUE(sent.valuesWereNull);
  EXPECT_EQ(sent.dataAddress, record.Data);
  // Ten of the 64 loaded bytes go out: the caller's 1, then 0xA0 + i for i from 1 to 9.
  std::vector<uint8_t> expected = {1, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
  EXPECT_EQ(sent.data, expected);
  // Data and shadow differ at byte 0, but a record without signals has no changed-byte hand-over.
  EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
  EXPECT_EQ(record.DataShadow[0], 0xEE);  // the record is not changed

  // DataLength is read afresh at each transmit, with no new load needed.
  record.DataLength = 20;
  TX_DTC_Resp_ABS_HS_CAN_Transmit(&record);
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(1).dataLength, 20);
}

TEST_F(LongObjectsTest, TransmitRawOfTheMessageObjectPassesKind1) {
  // 65537 is 0x10001, so the index is 1.
  MG_DTC_Resp_ABS_HS_CAN_Index = 65537;
  MG_DTC_Resp_ABS_HS_CAN record = {};
  record.Network = 6;
  record.DataLength = 5;
  host.onObjectTransmit = [](int32_t, uint32_t, const uint8_t*, int32_t, int32_t, const void*,
                             int32_t) { return -2; };
  // The double answers both transmit calls from the same callback, and both functions return its
  // -2 unchanged.
  EXPECT_EQ(MG_DTC_Resp_ABS_HS_CAN_TransmitRaw(&record), -2);
  EXPECT_EQ(MG_DTC_Resp_ABS_HS_CAN_Transmit(&record), -2);
  const auto raw = host.callsTo<ObjectTransmitRawCall>().at(0);
  const auto physical = host.callsTo<ObjectTransmitCall>().at(0);
  EXPECT_EQ(raw.messageKind, 1);
  EXPECT_EQ(raw.index, 1u);
  EXPECT_EQ(raw.dataLength, 5);
  EXPECT_EQ(raw.network, 6);
  EXPECT_EQ(raw.count, 0);
  EXPECT_EQ(physical.messageKind, 1);
  EXPECT_EQ(physical.index, 1u);
  EXPECT_EQ(physical.dataLength, 5);
  EXPECT_EQ(physical.network, 6);
  EXPECT_EQ(physical.count, 0);
  EXPECT_TRUE(raw.rawValuesWereNull);
  EXPECT_EQ(raw.dataAddress, record.Data);

  TX_DTC_Resp_ABS_HS_CAN tx = {};
  tx.DataLength = 4096;
  TX_DTC_Resp_ABS_HS_CAN_TransmitRaw(&tx);
  const auto whole = host.callsTo<ObjectTransmitRawCall>().at(1);
  EXPECT_EQ(whole.messageKind, 2);
  EXPECT_EQ(whole.index, 0u);
  EXPECT_EQ(whole.dataLength, 4096);
  EXPECT_EQ(whole.network, 0);
  EXPECT_EQ(whole.count, 0);
}

// The function takes no record: length, network and data are its own, and just the index comes
// from the variable, 0x20009 giving 9.
TEST_F(LongObjectsTest, TransmitDefaultBytesSendsEightZeroBytesUnderKind4) {
  TX_DTC_Resp_ABS_HS_CAN_Index = 0x20009;
  host.onObjectTransmit = [](int32_t, uint32_t, const uint8_t*, int32_t, int32_t, const void*,
                             int32_t) { return 77; };
  // A loaded record with other content changes nothing.
  host.onObjectInit = [](int32_t, uint32_t, void*, int32_t* network, int32_t* dataLength, int32_t,
                         void*, uint32_t*, uint32_t*, uint8_t* data, double*, int32_t, int32_t*,
                         int64_t*, int32_t*) {
    *network = 3;
    *dataLength = 2;
    data[0] = 0xFF;
  };
  TX_DTC_Resp_ABS_HS_CAN record = {};
  TX_DTC_Resp_ABS_HS_CAN_Init(&record);
  // Drops the recorded load, so that the final count covers the two transmits alone.
  host.clear();
  EXPECT_EQ(TX_DTC_Resp_ABS_HS_CAN_TransmitDefaultBytes(), 77);
  // A second call shows that the first leaves no state behind.
  EXPECT_EQ(TX_DTC_Resp_ABS_HS_CAN_TransmitDefaultBytes(), 77);
  const auto sent = host.callsTo<ObjectTransmitCall>();
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& call : sent) {
    EXPECT_EQ(call.messageKind, 4);
    EXPECT_EQ(call.index, 9u);
    EXPECT_EQ(call.dataLength, 8);
    EXPECT_EQ(call.network, 0);
    EXPECT_EQ(call.count, 0);
    EXPECT_EQ(call.data, std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(call.valuesWereNull);
  }
  EXPECT_EQ(host.calls().size(), 2u);
}

}  // namespace
