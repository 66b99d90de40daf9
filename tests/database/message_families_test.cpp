// Database message operations, run against every generated family: capacity, signal count, index,
// presets, truncation to each slot's width and the host's results, as one table-driven test.
#include <cstring>

#include "tests/database/database_fixture.h"
#include "tests/database/message_cases.h"

namespace {

// Holds the scripted answers; a test must call scriptHost itself, since SetUp does not.
struct MessageFamiliesTest : DatabaseTest {
  // A host that knows each message: writes the header, a data pattern, physical values 1.5, 2.5,
  // ... and raw values that are all ones, and answers transmits and encodes with set results.
  void scriptHost() {
    host.onObjectInit = [](int32_t, uint32_t index, void* hostBlock, int32_t* network,
                           int32_t* dataLength, int32_t capacity, void* hostExtra, uint32_t* id,
                           uint32_t* flags, uint8_t* data, double* values, int32_t valueCapacity,
                           int32_t*, int64_t* hostValue64, int32_t* hostValue32) {
      // The last bytes, 71 and 7, are checked later to show that both blocks are the record's own.
      std::memset(hostBlock, 0xB1, 72);
      std::memset(hostExtra, 0xE1, 8);
      *network = 7;
      *dataLength = 8;
      *id = 0x100 + index;
      *flags = 0;
      *hostValue64 = -5;
      *hostValue32 = 9;
      // Multiplying by the odd 7 makes neighbours differ and repeats only after 256 bytes; byte 15
      // is 106.
      for (int32_t i = 0; i < capacity; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
      // Starts at 1.5, so no value can be mistaken for the 0.0 preset.
      for (int32_t i = 0; i < valueCapacity; ++i) values[i] = i + 1.5;
    };
    host.onObjectRawValues = [](int32_t, uint32_t, uint64_t* raws, int32_t capacity, int32_t*) {
      for (int32_t i = 0; i < capacity; ++i) raws[i] = ~uint64_t{0};
    };
    // The index is part of the result, so a wrong message shows in the return value: position 42
    // gives 5042.
    host.onObjectTransmit = [](int32_t, uint32_t index, const uint8_t*, int32_t, int32_t,
                               const void*, int32_t) { return static_cast<int32_t>(5000 + index); };
    // Neither 0 nor 1, to show that the update functions reduce a non-zero result to 1.
    host.onObjectEncode = [](int32_t, uint32_t, const void*, int32_t, uint8_t*, int32_t) {
      return 17;
    };
  }
};

// Largest value of a slot, for example 255 for width 8. Width 64 needs its own case because
// shifting a 64-bit value by 64 is undefined.
uint64_t allOnes(int width) {
  return width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
}

// Compares the table with a separate count over the catalogue, so the kind and signal-count macros
// cannot drop a message unnoticed.
TEST_F(MessageFamiliesTest, TheTableHoldsEveryDatabaseMessage) {
  size_t messages = 0, withSignals = 0;
  for (const auto& entry : catalogueEntriesOfKind(VEXLO_OBJECT_DATABASE_MESSAGE)) {
    ++messages;
    withSignals += entry.signalCount > 0;
  }
  ASSERT_EQ(messageCases().size(), messages);
  size_t casesWithSignals = 0;
  // A non-null getRawValues marks a row built with signals.
  for (const auto& c : messageCases()) casesWithSignals += c.getRawValues != nullptr;
  EXPECT_EQ(casesWithSignals, withSignals);
}

TEST_F(MessageFamiliesTest, EveryOperationOfEveryMessage) {
  scriptHost();
  for (const auto& c : messageCases()) {
    SCOPED_TRACE(c.identifier);
    // Drops the previous message's calls but keeps the scripted callbacks; the counts below are
    // per message.
    host.clear();
    const auto n = static_cast<size_t>(c.signalCount);
    auto record = c.make();
    // These point into the record, so they show what later calls write to it.
    const vexlo::MessageFields fields = c.fields(record.get());
    ASSERT_EQ(fields.capacity, c.dataCapacity);

    c.init(record.get());
    const uint32_t index = static_cast<uint32_t>(c.position);
    auto loads = host.callsTo<ObjectInitCall>();
    ASSERT_EQ(loads.size(), 1u);
    // Presets as handed to the host.
    EXPECT_EQ(loads[0].messageKind, 0);
    EXPECT_EQ(loads[0].index, index);
    EXPECT_EQ(loads[0].capacity, c.dataCapacity);
    EXPECT_EQ(loads[0].valueCapacity, c.signalCount);
    EXPECT_EQ(loads[0].valuesWereNull, n == 0);
    // The double records the values before the callback fills them, so zeros here mean that the
    // array was cleared for the host.
    EXPECT_EQ(loads[0].values, std::vector<double>(n, 0.0));
    EXPECT_EQ(loads[0].dataAddress, fields.data);
    auto raws = host.callsTo<ObjectRawValuesCall>();
    if (n == 0) {
      EXPECT_TRUE(raws.empty());
    } else {
      ASSERT_EQ(raws.size(), 1u);
      EXPECT_EQ(raws[0].messageKind, 0);
      EXPECT_EQ(raws[0].index, index);
      EXPECT_EQ(raws[0].capacity, c.signalCount);
      EXPECT_EQ(raws[0].rawValues, std::vector<uint64_t>(n, 0));
    }
    EXPECT_EQ(*fields.network, 7);
    EXPECT_EQ(*fields.dataLength, 8);
    // For position 42 this is 0x12A.
    EXPECT_EQ(*fields.id, 0x100u + c.position);
    EXPECT_EQ(*fields.hostValue64, -5);
    EXPECT_EQ(*fields.hostValue32, 9);
    // The comparison spans the capacity, not the 8 bytes of DataLength.
    EXPECT_EQ(std::memcmp(fields.data, fields.dataShadow, c.dataCapacity), 0);
    EXPECT_EQ(fields.data[c.dataCapacity - 1], static_cast<uint8_t>((c.dataCapacity - 1) * 7 + 1));
    EXPECT_EQ(static_cast<uint8_t*>(fields.hostBlock)[71], 0xB1);
    EXPECT_EQ(static_cast<uint8_t*>(fields.hostExtra)[7], 0xE1);

    if (n > 0) {
      // All-ones host raw values arrive truncated to each slot's width.
      std::vector<uint64_t> rawOut(n, 0xDEAD);
      // The slots were cut at load time: 64-bit ones keep all ones, an 8-bit one yields 255.
      c.getRawValues(record.get(), rawOut.data());
      std::vector<uint64_t> expectedRaw;
      for (int width : c.widths) expectedRaw.push_back(allOnes(width));
      EXPECT_EQ(rawOut, expectedRaw);
      std::vector<double> physicalOut(n, -1.0);
      c.getPhysicalValues(record.get(), physicalOut.data());
      std::vector<double> expectedPhysical;
      for (size_t i = 0; i < n; ++i) expectedPhysical.push_back(i + 1.5);
      EXPECT_EQ(physicalOut, expectedPhysical);

      EXPECT_EQ(c.updateBytesFromRaw(record.get()), 1);
      EXPECT_EQ(c.updateBytesFromPhysical(record.get()), 1);
      auto encodesRaw = host.callsTo<ObjectEncodeRawCall>();
      auto encodes = host.callsTo<ObjectEncodeCall>();
      ASSERT_EQ(encodesRaw.size(), 1u);
      ASSERT_EQ(encodes.size(), 1u);
      EXPECT_EQ(encodesRaw[0].messageKind, 0);
      EXPECT_EQ(encodesRaw[0].index, index);
      EXPECT_EQ(encodesRaw[0].count, c.signalCount);
      EXPECT_EQ(encodesRaw[0].dataLength, 8);
      // The raw encode gets the widened slot values, not the ones the host first answered.
      EXPECT_EQ(encodesRaw[0].rawValues, expectedRaw);
      EXPECT_EQ(encodesRaw[0].dataAddress, fields.data);
      EXPECT_EQ(encodes[0].messageKind, 0);
      EXPECT_EQ(encodes[0].index, index);
      EXPECT_EQ(encodes[0].count, c.signalCount);
      EXPECT_EQ(encodes[0].dataLength, 8);
      EXPECT_EQ(encodes[0].values, expectedPhysical);
    }

    // A fresh record: no byte handed over, the slots' values go out with the record's bytes.
    EXPECT_EQ(c.transmit(record.get()), 5000 + c.position);
    EXPECT_EQ(c.transmitRaw(record.get()), 5000 + c.position);
    // The scripted encode writes no bytes, so Data still equals its shadow and neither transmit
    // finds a change.
    EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
    auto sent = host.callsTo<ObjectTransmitCall>();
    auto sentRaw = host.callsTo<ObjectTransmitRawCall>();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sentRaw.size(), 1u);
    EXPECT_EQ(sent[0].messageKind, 0);
    EXPECT_EQ(sent[0].index, index);
    EXPECT_EQ(sent[0].dataLength, 8);
    EXPECT_EQ(sent[0].network, 7);
    EXPECT_EQ(sent[0].count, c.signalCount);
    EXPECT_EQ(sentRaw[0].messageKind, 0);
    EXPECT_EQ(sentRaw[0].index, index);
    EXPECT_EQ(sentRaw[0].dataLength, 8);
    EXPECT_EQ(sentRaw[0].network, 7);
    EXPECT_EQ(sentRaw[0].count, c.signalCount);
    EXPECT_EQ(sent[0].valuesWereNull, n == 0);
    EXPECT_EQ(sentRaw[0].rawValuesWereNull, n == 0);
    EXPECT_EQ(sent[0].values.size(), n);
    EXPECT_EQ(sentRaw[0].rawValues.size(), n);
    EXPECT_EQ(sent[0].dataAddress, fields.data);
    EXPECT_EQ(sent[0].data, std::vector<uint8_t>(fields.data, fields.data + 8));

    // A changed last byte: only _TransmitRaw sees it, and only with signals is it handed over.
    fields.data[c.dataCapacity - 1] ^= 0xFF;
    // Keeps the changed byte and drops the calls so far.
    host.clear();
    // _Transmit compares DataLength bytes, 8 here, so the last byte must lie beyond them for this
    // to hold.
    c.transmit(record.get());
    EXPECT_TRUE(host.callsTo<ObjectSetDataCall>().empty());
    c.transmitRaw(record.get());
    EXPECT_EQ(host.callsTo<ObjectSetDataCall>().size(), n == 0 ? 0u : 1u);
    // A hand-over is followed by one reload of the record.
    EXPECT_EQ(host.callsTo<ObjectInitCall>().size(), n == 0 ? 0u : 1u);
  }
}

// The variable is read at each call. Position 42 stores 0x3007E, whose low 16 bits are 126:
// distinct from the position, and from the other messages' indices.
TEST_F(MessageFamiliesTest, EachMessageAddressesItsOwnVariable) {
  scriptHost();
  for (const auto& c : messageCases()) {
    SCOPED_TRACE(c.identifier);
    *c.variable = 0x30000 + c.position * 3;  // low 16 bits: 3 * position
    host.clear();
    auto record = c.make();
    c.init(record.get());
    c.transmit(record.get());
    const uint32_t index = static_cast<uint32_t>(3 * c.position);
    EXPECT_EQ(host.callsTo<ObjectInitCall>().at(0).index, index);
    EXPECT_EQ(host.callsTo<ObjectTransmitCall>().at(0).index, index);
  }
}

}  // namespace
