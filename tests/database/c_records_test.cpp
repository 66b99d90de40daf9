// The records and accessors used from C (c_records.c, compiled as C11).
#include "tests/database/database_fixture.h"

extern "C" {
int32_t cSendResponse(int32_t dataLength);
uint64_t cTriggerRaw(int32_t signal);
int32_t cJobAndNetwork(void);
}

namespace {

using CRecordsTest = DatabaseTest;

TEST_F(CRecordsTest, CUserLogicSendsTheResponse) {
  host.onObjectTransmit = [](int32_t, uint32_t, const uint8_t*, int32_t, int32_t, const void*,
                             int32_t) { return 4; };
  EXPECT_EQ(cSendResponse(10), 4);
  const auto sent = host.callsTo<ObjectTransmitCall>().at(0);
  EXPECT_EQ(sent.messageKind, 2);
  EXPECT_EQ(sent.index, 0u);
  // The host double writes nothing on load here, so 10 and the first byte come from the C code,
  // while network keeps the 0 from its memset.
  EXPECT_EQ(sent.dataLength, 10);
  EXPECT_EQ(sent.network, 0);
  EXPECT_EQ(sent.count, 0);
  EXPECT_EQ(sent.data.at(0), 1);
}

TEST_F(CRecordsTest, CUserLogicReadsTruncatedRawValues) {
  host.onObjectRawValues = [](int32_t, uint32_t, uint64_t* raws, int32_t count, int32_t*) {
    for (int32_t i = 0; i < count; ++i) raws[i] = 0x1FF;
  };
  // Signal0 has an 8-bit slot, which cuts 0x1FF to 0xFF; Signal1 has 32 bits and keeps it.
  EXPECT_EQ(cTriggerRaw(0), 0xFFu);
  EXPECT_EQ(cTriggerRaw(1), 0x1FFu);
  EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).values.at(1), 2.0);
}

TEST_F(CRecordsTest, CUserLogicCallsJobAndNetworkAccessors) {
  host.onValueAccess = [](int32_t code, uint32_t, void*) { return code; };
  // The fixture puts the LIN variables back at their positions, which is why getLinChannel(11)
  // adds 2.
  EXPECT_EQ(cJobAndNetwork(), 0 + 21 + 2);
}

}  // namespace
