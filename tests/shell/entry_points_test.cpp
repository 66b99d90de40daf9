// The entry points' own work: version check, argument mapping, and initialisation's copy of the
// host's table.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <vector>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"

namespace {

using EntryPointTest = ShellTest;

TEST_F(EntryPointTest, VersionCheckWritesTwoAndOneAndReturnsOneEveryTime) {
  for (int round = 0; round < 3; ++round) {
    // Both values are reset in each round, so that every call has to write them again and not just
    // the first.
    int32_t hostVersion = -7, moduleVersion = -7;
    EXPECT_EQ(KPXVexloAPIVersionCheck(&hostVersion, &moduleVersion), 1);
    EXPECT_EQ(hostVersion, 2);
    EXPECT_EQ(moduleVersion, 1);
  }
}

TEST_F(EntryPointTest, KeyPressPassesLow16BitsAndFlagBitsZeroAndOne) {
  struct Case {
    int32_t key, keyFlags;
    uint16_t expectedKey;
    // The handler receives each flag as 0 or 1, not as the masked bit: flags 2 must give bit1 = 1.
    int bit0, bit1;
  };
  // The upper half of the key is dropped, so 0x12345678 arrives as 0x5678 and 0x10000 as 0. Flag
  // bits above bit 1 have no effect: 4 sets neither flag, 7 sets both.
  const Case cases[] = {
      {0x41, 0, 0x41, 0, 0},
      {0x41, 1, 0x41, 1, 0},
      {0x41, 2, 0x41, 0, 1},
      {0x41, 3, 0x41, 1, 1},
      {0x41, 4, 0x41, 0, 0},
      {0x41, 7, 0x41, 1, 1},
      {0x12345678, 3, 0x5678, 1, 1},
      {static_cast<int32_t>(0xFFFF0041u), 0, 0x41, 0, 0},
      {0x10000, 0, 0, 0, 0},
      {-1, -1, 0xFFFF, 1, 1},
      {static_cast<int32_t>(0x8000FFFEu), static_cast<int32_t>(0xFFFFFFFCu), 0xFFFE, 0, 0},
  };
  // Calls are collected in a list so that a second call for the same key press is noticed.
  std::vector<std::tuple<uint16_t, int, int>> received;
  userHooks.keyPress = [&](uint16_t key, int bit0, int bit1) {
    received.emplace_back(key, bit0, bit1);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.key << " flags " << c.keyFlags);
    received.clear();
    KPXVexloExtensionKeyPress(c.key, c.keyFlags);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::make_tuple(c.expectedKey, c.bit0, c.bit1));
  }
}

TEST_F(EntryPointTest, IntegerEventsReachTheirHandlersUnchanged) {
  using Four = std::tuple<int32_t, int32_t, int32_t, int32_t>;
  // The values within a row differ, so swapped arguments show, and the extremes reveal any
  // narrowing or change of sign.
  const Four cases[] = {{1, 2, 3, 4}, {INT32_MIN, -1, 0, INT32_MAX}, {-5, 0x7F, 0x10000, -2}};
  std::vector<Four> frames, states;
  std::vector<int32_t> ticks;
  userHooks.errorFrame = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    frames.emplace_back(a, b, c, d);
  };
  userHooks.errorState = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
    states.emplace_back(a, b, c, d);
  };
  userHooks.processMs = [&](int32_t value) { ticks.push_back(value); };
  for (const Four& c : cases) {
    KPXVexloExtensionErrorFrame(std::get<0>(c), std::get<1>(c), std::get<2>(c), std::get<3>(c));
    KPXVexloExtensionErrorState(std::get<0>(c), std::get<1>(c), std::get<2>(c), std::get<3>(c));
    KPXVexloExtensionProcessMs(std::get<0>(c));
  }
  EXPECT_EQ(frames, std::vector<Four>(std::begin(cases), std::end(cases)));
  EXPECT_EQ(states, std::vector<Four>(std::begin(cases), std::end(cases)));
  // ProcessMs was given the first number of each row.
  EXPECT_EQ(ticks, (std::vector<int32_t>{1, INT32_MIN, -5}));
}

TEST_F(EntryPointTest, EachEntryPointReachesItsOwnHandlerOnce) {
  std::vector<std::string> called;
  userHooks.beforeStarted = [&] { called.push_back("beforeStarted"); };
  userHooks.started = [&] { called.push_back("started"); };
  userHooks.main = [&] { called.push_back("main"); };
  userHooks.stopped = [&] { called.push_back("stopped"); };
  userHooks.processGUI = [&] { called.push_back("processGUI"); };
  EXPECT_EQ(KPXVexloExtensionBeforeStarted(), 1);
  KPXVexloExtensionStarted();
  // The main handler takes no parameter, so the number passed here goes no further.
  KPXVexloExtensionMain(12345);
  KPXVexloExtensionProcessGUI();
  KPXVexloExtensionStopped();
  // Comparing the whole list catches a missing, doubled or misdirected call as well as a wrong
  // order.
  EXPECT_EQ(called, (std::vector<std::string>{"beforeStarted", "started", "main", "processGUI",
                                              "stopped"}));
}

// Reads the table as a row of pointer-sized entries so that a loop can compare them; memcpy avoids
// reading a function pointer through an unrelated type.
uintptr_t slot(const HostFunctionTable& table, int index) {
  uintptr_t value;
  std::memcpy(&value, reinterpret_cast<const char*>(&table) + index * sizeof(void*), sizeof value);
  return value;
}

// 0x18 is a byte offset counted in 4-byte entries, which makes slot 6. As slot() multiplies by the
// real pointer size, the index also holds where pointers are wider.
constexpr int kEntry18Slot = 0x18 / 4;

TEST_F(EntryPointTest, InitStoresContextAndEveryEntryButEntry18) {
  // Any non-null address will do: the entry has to be occupied beforehand for the 0 below to show
  // that initialisation clears it.
  vexlo::hostServices.hostEntry18 = reinterpret_cast<void*>(&vexlo::hostServices);
  // A second host next to the fixture's own makes it visible which table and context the calls
  // made during initialisation use.
  HostDouble other;
  KPXVexloExtensionInit(other.context(), &other.table);
  EXPECT_EQ(vexlo::hostContext, other.context());
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    // Each source entry must be filled, otherwise two zeros would pass as a correct copy.
    ASSERT_NE(slot(other.table, i), 0u);
    EXPECT_EQ(slot(vexlo::hostServices, i), i == kEntry18Slot ? 0u : slot(other.table, i));
  }
  // Binding runs in the same call, against the services just stored.
  const auto finds = other.callsTo<FindObjectCall>();
  EXPECT_FALSE(finds.empty());
  for (const auto& call : finds) EXPECT_EQ(call.context, other.context());
  // No call may go to the host that was bound before.
  EXPECT_TRUE(host.calls().empty());
}

TEST_F(EntryPointTest, InitKeepsACopyNotTheHostsTable) {
  // Allocated separately so that it can be wiped and freed while the module goes on running.
  auto* lent = new HostFunctionTable(host.table);
  KPXVexloExtensionInit(host.context(), lent);
  // A module that kept the pointer would now read freed (or zeroed) memory.
  std::memset(lent, 0, sizeof *lent);
  delete lent;
  host.clear();
  // An invalid delay makes the module print, and that print has to go through its stored copy of
  // the table.
  setStartDelay(-1);
  EXPECT_EQ(host.printed(), "setStartDelay was passed an invalid value: -1\n");
}

TEST_F(EntryPointTest, NoEntryPointCallsTheUnusedHostEntries) {
  setStartDelay(0);
  KPXVexloExtensionBeforeStarted();
  KPXVexloExtensionStarted();
  KPXVexloExtensionMain(0);
  // Runs each entry point in the shared list as well, so that the check below covers more than the
  // start and stop sequence.
  for (const auto& entry : kDroppingEntries) entry.call();
  KPXVexloExtensionStopped();
  EXPECT_EQ(host.callsTo<UnusedEntryCall>(), std::vector<UnusedEntryCall>{});
}

}  // namespace
