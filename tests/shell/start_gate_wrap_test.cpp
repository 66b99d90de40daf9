// The gate when the 32-bit tick counter wraps while a deadline is armed: no wait may outlast the
// delay, and no event may be dropped once the deadline has passed.
#include <gtest/gtest.h>

#include <ostream>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"

namespace {

struct WrapCase {
  uint32_t armTick;
  int32_t delay;
};

void PrintTo(const WrapCase& c, std::ostream* out) {
  *out << "armed at 0x" << std::hex << c.armTick << std::dec << " for " << c.delay << " ms";
}

// Ticks near 2^32, among them every way the deadline can land on 0 or just past it.
const WrapCase kWrapCases[] = {
    {0xFFFFFFFFu - 100u, 500},  // deadline wraps to 399
    {0xFFFFFFFFu, 500},         // deadline 499
    {0u - 500u, 500},           // deadline lands exactly on 0
    {0u - 499u, 500},           // deadline 1
    {0u - 99999u, 99999},       // the longest delay landing on 0
    {0u - 99998u, 99999},       // the longest delay landing on 1
    {0xFFFFFFFFu, 99999},       // the longest delay from the last tick
    {0xFFFFFFFFu, 2},           // deadline 1
    {0xFFFFFFFFu, 1},           // deadline lands on 0 with the shortest delay
    {0xFFFFF000u, 1000},        // deadline just below the wrap
};

class StartGateWrapTest : public ShellTest, public ::testing::WithParamInterface<WrapCase> {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    countEventHandlers(handlerCalls);
    userHooks.started = [this] {
      ++startedCalls;
      startedAfterMs = fakeClock.tick.load() - GetParam().armTick;
    };
  }

  int passedAtOffset(uint32_t offset) {
    fakeClock.tick = GetParam().armTick + offset;
    return eventsPassed(handlerCalls);
  }

  std::atomic<int> handlerCalls{0};
  int startedCalls = 0;
  uint32_t startedAfterMs = 0;
};

constexpr int kAll = static_cast<int>(std::size(kDroppingEntries));

TEST_P(StartGateWrapTest, DropsInsideTheDelayAndPassesAfterIt) {
  const WrapCase& c = GetParam();
  const uint32_t delay = static_cast<uint32_t>(c.delay);
  setStartDelay(c.delay);
  fakeClock.tick = c.armTick;
  KPXVexloExtensionBeforeStarted();

  // 0 stands for "no deadline", so a deadline landing on it may cost the window its last
  // millisecond; every earlier one drops.
  if (delay >= 2) {
    EXPECT_EQ(passedAtOffset(0), 0);
    EXPECT_EQ(passedAtOffset(delay / 2), 0);
    EXPECT_EQ(passedAtOffset(delay - 2), 0);
  }
  for (uint32_t after : {0u, 1u, 1000u, 100000u, 0x7FFFFFFFu}) {
    SCOPED_TRACE(after);
    EXPECT_EQ(passedAtOffset(delay + after), kAll);
  }
}

TEST_P(StartGateWrapTest, WaitNeverOutlastsTheDelay) {
  const WrapCase& c = GetParam();
  const uint32_t delay = static_cast<uint32_t>(c.delay);
  setStartDelay(c.delay);
  fakeClock.tick = c.armTick;
  KPXVexloExtensionBeforeStarted();
  KPXVexloExtensionStarted();
  EXPECT_EQ(startedCalls, 1);
  EXPECT_LE(startedAfterMs, delay);
  EXPECT_GE(startedAfterMs, delay - 1);
  EXPECT_EQ(fakeClock.sleptMs.load(), startedAfterMs);
}

TEST_P(StartGateWrapTest, WaitStartingAfterTheDeadlineDoesNotSleep) {
  const WrapCase& c = GetParam();
  setStartDelay(c.delay);
  fakeClock.tick = c.armTick;
  KPXVexloExtensionBeforeStarted();
  fakeClock.tick = c.armTick + static_cast<uint32_t>(c.delay) + 5u;
  KPXVexloExtensionStarted();
  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(fakeClock.sleepCalls.load(), 0u);
  EXPECT_EQ(passedAtOffset(static_cast<uint32_t>(c.delay) + 5u), kAll);
}

INSTANTIATE_TEST_SUITE_P(NearTheWrap, StartGateWrapTest, ::testing::ValuesIn(kWrapCases));

}  // namespace
