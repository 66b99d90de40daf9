// The start-delay gate against the substituted clock, where every wait is exact.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"

namespace {

// Drives the module's entry points on a clock that stands still unless a test sets it or the gate
// sleeps, so each wait can be checked to the millisecond. A test stores a delay, arms the deadline
// through the before-started call, then either probes the six event entries at chosen ticks or
// runs Started or Main and looks at the tick its hook recorded. A deadline of 0 means that nothing
// is armed.
class StartGateTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    countEventHandlers(handlerCalls);
    userHooks.started = [this] {
      ++startedCalls;
      startedAtTick = fakeClock.tick.load();
    };
    userHooks.main = [this] {
      ++mainCalls;
      mainAtTick = fakeClock.tick.load();
    };
    userHooks.stopped = [this] { ++stoppedCalls; };
  }

  // Sets the clock outright, backwards too, and leaves it there. A test that waits after a probe
  // must first put the tick back.
  int passedAt(uint32_t tick) {
    fakeClock.tick = tick;
    return eventsPassed(handlerCalls);
  }

  std::atomic<int> handlerCalls{0};
  int startedCalls = 0, mainCalls = 0, stoppedCalls = 0;
  // Taken inside the hooks, so they show when the wait ended. They stay 0 if the hook never ran,
  // which no start from tick 100000 can produce.
  uint32_t startedAtTick = 0, mainAtTick = 0;
};

constexpr int kAll = static_cast<int>(std::size(kDroppingEntries));

TEST_F(StartGateTest, SetStartDelayAcceptsZeroTo99999AndReportsAnythingElse) {
  struct Case {
    int32_t value;
    int32_t stored;
    const char* printed;
  };
  const Case cases[] = {
      {0, 0, ""},
      {1, 1, ""},
      {99999, 99999, ""},
      {100000, 0, "setStartDelay was passed an invalid value: 100000\n"},
      {-1, 0, "setStartDelay was passed an invalid value: -1\n"},
      {INT32_MIN, 0, "setStartDelay was passed an invalid value: -2147483648\n"},
      {INT32_MAX, 0, "setStartDelay was passed an invalid value: 2147483647\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // A leftover that no case uses: a rejected value must store 0, not keep the previous delay.
    vexlo::startDelay = 777;
    host.clear();
    setStartDelay(c.value);
    EXPECT_EQ(getStartDelay(), c.stored);
    EXPECT_EQ(host.printed(), c.printed);
    // Counts the calls as well, because printing an empty text would look the same as not
    // printing.
    EXPECT_EQ(host.callsTo<PrintCall>().size(), std::string(c.printed).empty() ? 0u : 1u);
  }
}

TEST_F(StartGateTest, ZeroDelayArmsNothingAndNeverWaits) {
  setStartDelay(0);
  EXPECT_EQ(KPXVexloExtensionBeforeStarted(), 1);
  EXPECT_EQ(vexlo::startDeadline.load(), 0u);
  EXPECT_EQ(passedAt(kStartTick), kAll);

  KPXVexloExtensionStarted();
  KPXVexloExtensionMain(0);
  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(mainCalls, 1);
  EXPECT_EQ(fakeClock.sleepCalls.load(), 0u);
}

TEST_F(StartGateTest, OpenGateDoesNotReadTheClock) {
  // Cleared here so that only the reads made by the six entries count.
  fakeClock.tickReads = 0;
  EXPECT_EQ(passedAt(kStartTick), kAll);
  EXPECT_EQ(fakeClock.tickReads.load(), 0u);
}

TEST_F(StartGateTest, DelayDropsEveryEventUntilTheDeadlineAndStartedWaitsForIt) {
  setStartDelay(500);
  EXPECT_EQ(KPXVexloExtensionBeforeStarted(), 1);
  // With the deadline at 100500, offset 499 is the last tick that still drops.
  for (uint32_t offset : {0u, 1u, 250u, 499u}) {
    SCOPED_TRACE(offset);
    EXPECT_EQ(passedAt(kStartTick + offset), 0);
  }

  // Events that arrive while Started waits are dropped as well.
  int passedDuringWait = 0;
  uint32_t sleepsOfOtherLength = 0;
  fakeClock.onSleep = [&](uint32_t ms) {
    passedDuringWait += eventsPassed(handlerCalls);
    if (ms != 1) ++sleepsOfOtherLength;
  };
  // The probes left the clock at offset 499. From offset 100 the wait needs 400 sleeps of 1 ms to
  // reach 100500.
  fakeClock.tick = kStartTick + 100;
  KPXVexloExtensionStarted();
  fakeClock.onSleep = nullptr;

  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(startedAtTick, kStartTick + 500);
  EXPECT_EQ(fakeClock.sleptMs.load(), 400u);
  EXPECT_EQ(sleepsOfOtherLength, 0u);
  EXPECT_EQ(passedDuringWait, 0);
  EXPECT_EQ(handlerCalls.load(), 0);
  EXPECT_EQ(passedAt(kStartTick + 500), kAll);
}

TEST_F(StartGateTest, EventsPassOnceTheDeadlineIsReachedWithoutAnyWait) {
  setStartDelay(500);
  KPXVexloExtensionBeforeStarted();
  EXPECT_EQ(passedAt(kStartTick + 499), 0);
  EXPECT_EQ(passedAt(kStartTick + 500), kAll);
  EXPECT_EQ(passedAt(kStartTick + 90000), kAll);
}

TEST_F(StartGateTest, DelaySetByBeforeStartedHandlerAppliesToTheSameRun) {
  userHooks.beforeStarted = [] { setStartDelay(300); };
  KPXVexloExtensionBeforeStarted();
  EXPECT_EQ(passedAt(kStartTick), 0);
  EXPECT_EQ(passedAt(kStartTick + 299), 0);

  // The last probe stands 1 ms before the deadline; going back makes Main wait the full 300 ms.
  fakeClock.tick = kStartTick;
  KPXVexloExtensionMain(0);
  EXPECT_EQ(mainCalls, 1);
  EXPECT_EQ(mainAtTick, kStartTick + 300);
}

TEST_F(StartGateTest, CompletedWaitOpensTheGateUntilTheNextBeforeStarted) {
  setStartDelay(500);
  KPXVexloExtensionBeforeStarted();
  KPXVexloExtensionStarted();
  ASSERT_EQ(startedAtTick, kStartTick + 500);
  // The wait uses up the deadline but not the delay, so the next before-started call can arm again
  // without a new setStartDelay.
  EXPECT_EQ(getStartDelay(), 500);
  EXPECT_EQ(passedAt(kStartTick + 500), kAll);
  // Almost a full turn of the counter later the old deadline lies just ahead again: only a
  // cleared deadline lets these events through.
  EXPECT_EQ(passedAt(kStartTick + 500 + (0u - 200u)), kAll);

  const uint32_t nextRun = kStartTick + 10000;
  fakeClock.tick = nextRun;
  KPXVexloExtensionBeforeStarted();
  EXPECT_EQ(passedAt(nextRun + 499), 0);
  fakeClock.tick = nextRun;
  KPXVexloExtensionMain(0);
  EXPECT_EQ(mainAtTick, nextRun + 500);
}

TEST_F(StartGateTest, ZeroDelayAfterArmingSkipsTheWaitButKeepsTheDeadline) {
  setStartDelay(500);
  KPXVexloExtensionBeforeStarted();
  setStartDelay(0);
  EXPECT_EQ(host.printed(), "");

  fakeClock.tick = kStartTick + 100;
  // Both calls go by the current delay, now 0, and so run their handlers at once without touching
  // the deadline.
  KPXVexloExtensionStarted();
  KPXVexloExtensionMain(0);
  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(mainCalls, 1);
  EXPECT_EQ(fakeClock.sleepCalls.load(), 0u);
  EXPECT_EQ(vexlo::startDeadline.load(), kStartTick + 500);

  // A before-started call with no delay leaves the armed deadline as it is.
  fakeClock.tick = kStartTick + 200;
  EXPECT_EQ(KPXVexloExtensionBeforeStarted(), 1);
  EXPECT_EQ(passedAt(kStartTick + 100), 0);
  EXPECT_EQ(passedAt(kStartTick + 499), 0);
  EXPECT_EQ(passedAt(kStartTick + 500), kAll);
}

// The delay alone holds nothing back: without the before-started call the deadline is still 0.
TEST_F(StartGateTest, WaitWithoutBeforeStartedDoesNotWait) {
  setStartDelay(500);
  KPXVexloExtensionStarted();
  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(startedAtTick, kStartTick);
}

TEST_F(StartGateTest, StartedAndMainWaitingTogetherBothEnd) {
  setStartDelay(500);
  KPXVexloExtensionBeforeStarted();
  // Main sleeps first; in its first sleep Started runs its whole wait and clears the deadline.
  bool startedRan = false;
  fakeClock.onSleep = [&](uint32_t) {
    // Started's own sleeps come through this hook again; without the guard it would call itself
    // without end.
    if (startedRan) return;
    startedRan = true;
    KPXVexloExtensionStarted();
  };
  KPXVexloExtensionMain(0);
  fakeClock.onSleep = nullptr;
  EXPECT_EQ(startedCalls, 1);
  EXPECT_EQ(startedAtTick, kStartTick + 500);
  EXPECT_EQ(mainCalls, 1);
  // The hook runs before the clock moves. Started's 500 sleeps bring it to 100500, then Main's
  // interrupted first sleep adds its own 1 ms.
  EXPECT_EQ(mainAtTick, kStartTick + 501);
  EXPECT_EQ(vexlo::startDeadline.load(), 0u);
}

TEST_F(StartGateTest, StoppedResetsNeitherDelayNorDeadline) {
  setStartDelay(500);
  KPXVexloExtensionBeforeStarted();
  // Well inside the window, so a deadline cleared by the stop would show as events passing at this
  // tick.
  fakeClock.tick = kStartTick + 10;
  KPXVexloExtensionStopped();
  EXPECT_EQ(stoppedCalls, 1);
  EXPECT_EQ(getStartDelay(), 500);
  EXPECT_EQ(passedAt(kStartTick + 10), 0);
  KPXVexloExtensionStarted();
  EXPECT_EQ(startedAtTick, kStartTick + 500);
}

}  // namespace
