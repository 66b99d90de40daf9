// Received frames through the host core as the run loop delivers them: each message that listens
// for a frame holds its bytes when the module's entry point is called for it, with or without the
// decode hook, and a frame that no message takes changes no message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/host_core.h"
#include "vexlo/records.h"

namespace {

// Discards everything the host core puts out, so these tests judge a delivery only by the recorded
// calls, the core's counter and the database.
struct QuietOutputs : HostOutputs {
  void windowText(const std::string&) override {}
  void note(const std::string&) override {}
  void trace(const std::string&) override {}
  void transmit(const SentMessage&) override {}
};

// Time stands at zero, so no result can depend on when a test runs.
struct StillClock : HostClock {
  int64_t nowMicros() override { return 0; }
};

// What the entry point saw, call by call.
struct EntryCall {
  int32_t network;
  uint32_t id;
  bool listenersCurrent;  // every message of the key held the frame's bytes at the call
};
// The entry point is a plain function with no context argument, so it reaches the core under test
// and its record through these globals.
HostCore* deliveringCore = nullptr;
std::vector<EntryCall> calls;

// A frame longer than the message is cut to its capacity: 8 bytes into a capacity of 3 must leave
// dataLength 3 and the first 3 bytes equal. Bytes beyond that are not compared.
bool holdsBytes(const HostObject& message, const uint8_t* data, int32_t length) {
  int32_t copied = std::min<int32_t>(length, message.capacity);
  return message.dataLength == copied && std::memcmp(message.data.data(), data, copied) == 0;
}

// Looks at the listeners during the call, because a look after deliverFrame returns could not tell
// whether the bytes were stored before or after the module ran. Without listeners, current stays
// true.
void VEXLO_CALL everyMessage(int32_t network, uint32_t id, int64_t, int32_t, int32_t length,
                             uint32_t flags, const uint8_t* data) {
  bool current = true;
  for (HostObject* message : receivingMessages(deliveringCore->db, network, id, flags)) {
    current = current && holdsBytes(*message, data, length);
  }
  calls.push_back({network, id, current});
}

class FrameDelivery : public ::testing::TestWithParam<bool> {
 protected:
  // Runs before each test: the parameter switches the decode hook, and the record is cleared
  // because, as a global, it outlives the fixture.
  void SetUp() override {
    core.decode = GetParam();
    indexReceivingMessages(core.db);
    deliveringCore = &core;
    calls.clear();
    module.everyMessage = everyMessage;
  }

  StillClock clock;
  QuietOutputs outputs;
  // Built from clock and outputs, so it must stay declared after them: members are initialised in
  // order of declaration.
  HostCore core{buildProjectDatabase(), clock, outputs};
  VexloEntryPoints module{};
};

// The project's networks, and indexes of none.
std::vector<int32_t> networksOf(const ProjectDatabase& db) {
  std::vector<int32_t> networks = {-1, 0, 999};
  for (const NetworkInterface& network : projectNetworks(db)) networks.push_back(network.index);
  return networks;
}

TEST_P(FrameDelivery, EveryListeningMessageHoldsItsFrameWhenTheModuleIsCalled) {
  std::vector<const HostObject*> listeners;
  for (const HostObject& object : core.db.objects) {
    if (receivesFrame(object, object.network, object.id, object.flags))
      listeners.push_back(&object);
  }
  // Without a listener the loop below would pass without checking anything.
  ASSERT_FALSE(listeners.empty()) << "the project has no message that receives frames";
  uint8_t data[VEXLO_LONG_DATA_SIZE];
  for (size_t i = 0; i < listeners.size(); ++i) {
    const HostObject& message = *listeners[i];
    // The start value moves by 31 per listener (1, 32, 63, ...), so bytes left by the previous
    // delivery cannot pass for this one's.
    for (size_t b = 0; b < sizeof data; ++b) data[b] = static_cast<uint8_t>(i * 31 + b + 1);
    int32_t length = std::min<int32_t>(message.capacity, 8);
    deliverFrame(core, module, message.network, message.id, message.flags, 7, data, length);
    // One call per frame, however many messages share the key; it also makes calls.back() valid.
    ASSERT_EQ(calls.size(), i + 1);
    EXPECT_EQ(calls.back().network, message.network);
    EXPECT_EQ(calls.back().id, message.id);
    EXPECT_TRUE(calls.back().listenersCurrent) << message.name;
    EXPECT_TRUE(holdsBytes(message, data, length)) << message.name;
  }
  EXPECT_EQ(core.messagesIn.load(), listeners.size());
}

TEST_P(FrameDelivery, AFrameThatNoMessageTakesChangesNoMessage) {
  std::vector<std::vector<uint8_t>> before;
  for (const HostObject& object : core.db.objects) before.push_back(object.data);
  const uint8_t data[8] = {0xA5, 0x5A, 1, 2, 3, 4, 5, 6};
  unsigned long long delivered = 0;
  for (int32_t network : networksOf(core.db)) {
    for (uint32_t id = 0; id <= 0x7FF; ++id) {
      for (uint32_t flags : {0u, static_cast<uint32_t>(VEXLO_FLAG_EXTENDED_ID)}) {
        // Keys with a listener are skipped, since their delivery rightly changes a message.
        if (!receivingMessages(core.db, network, id, flags).empty()) continue;
        deliverFrame(core, module, network, id, flags, 0, data, 8);
        ++delivered;
      }
    }
  }
  ASSERT_GT(delivered, 0u);
  // The module is called even for frames that no message takes.
  EXPECT_EQ(calls.size(), delivered);
  EXPECT_EQ(core.messagesIn.load(), delivered);
  for (size_t i = 0; i < core.db.objects.size(); ++i) {
    EXPECT_EQ(core.db.objects[i].data, before[i]) << core.db.objects[i].name;
  }
}

// The quick answer agrees with the index for every key of each network, both identifier kinds.
TEST_P(FrameDelivery, TheQuickLookAgreesWithTheIndex) {
  for (int32_t network : networksOf(core.db)) {
    // Goes past the 11-bit range, to 0x3FFF, but covers only the low part of the extended
    // identifiers.
    for (uint32_t id = 0; id < 0x4000; ++id) {
      for (uint32_t flags : {0u, static_cast<uint32_t>(VEXLO_FLAG_EXTENDED_ID)}) {
        ASSERT_EQ(anyReceivingMessage(core.db, network, id, flags),
                  !receivingMessages(core.db, network, id, flags).empty())
            << "network " << network << " id 0x" << std::hex << id << " flags " << flags;
      }
    }
  }
  // Listeners above the sweep's end, such as those with large extended identifiers, are asked for
  // by their own keys.
  for (const HostObject& object : core.db.objects) {
    if (!receivesFrame(object, object.network, object.id, object.flags)) continue;
    EXPECT_TRUE(anyReceivingMessage(core.db, object.network, object.id, object.flags))
        << object.name;
  }
}

// Runs each test twice, with core.decode false and then true.
INSTANTIATE_TEST_SUITE_P(DecodeOffAndOn, FrameDelivery, ::testing::Bool());

}  // namespace
