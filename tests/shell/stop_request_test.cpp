// The host's stop as user logic sees it: raised by the stopped call before its handler, cut short
// in the start-delay wait, cleared by the next run's before-started call.
#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"
#include "vexlo/timing.h"

namespace {

using StopRequestTest = ShellTest;

TEST_F(StopRequestTest, StopIsSeenFromTheStoppedHandlerUntilTheNextRunBegins) {
  int seenInStopped = -1, seenInBeforeStarted = -1;
  userHooks.stopped = [&] { seenInStopped = vexloStopRequested(); };
  userHooks.beforeStarted = [&] { seenInBeforeStarted = vexloStopRequested(); };

  KPXVexloExtensionBeforeStarted();
  EXPECT_EQ(vexloStopRequested(), 0);
  KPXVexloExtensionStopped();
  EXPECT_EQ(seenInStopped, 1);
  EXPECT_EQ(fakeClock.wakeUps.load(), 1u);  // the sleeps under way end at once
  EXPECT_EQ(vexloStopRequested(), 1);
  KPXVexloExtensionStopped();  // a second stop changes nothing but wakes again
  EXPECT_EQ(vexloStopRequested(), 1);

  KPXVexloExtensionBeforeStarted();
  EXPECT_EQ(seenInBeforeStarted, 0);
  EXPECT_EQ(vexloStopRequested(), 0);
}

// The host stops the run while its started or main call waits out the start delay; the next run
// waits its whole delay again and calls the handler.
TEST_F(StopRequestTest, StopDuringTheStartDelayEndsTheWaitAndSkipsTheHandler) {
  for (const bool isMain : {false, true}) {
    SCOPED_TRACE(isMain ? "main" : "started");
    int handlerCalls = 0;
    userHooks.started = [&] { ++handlerCalls; };
    userHooks.main = [&] { ++handlerCalls; };
    auto enter = [isMain] { isMain ? KPXVexloExtensionMain(0) : KPXVexloExtensionStarted(); };
    setStartDelay(5000);
    fakeClock.sleptMs = 0;
    KPXVexloExtensionBeforeStarted();
    fakeClock.onSleep = [](uint32_t) {
      if (fakeClock.sleptMs.load() == 200) KPXVexloExtensionStopped();
    };
    enter();
    fakeClock.onSleep = nullptr;
    EXPECT_EQ(fakeClock.sleptMs.load(), 201u);  // the sleep under way at the stop, then no more
    EXPECT_EQ(handlerCalls, 0);
    EXPECT_EQ(vexlo::startDeadline.load(), 0u);

    fakeClock.sleptMs = 0;
    KPXVexloExtensionBeforeStarted();
    enter();
    EXPECT_EQ(fakeClock.sleptMs.load(), 5000u);
    EXPECT_EQ(handlerCalls, 1);
  }
}

}  // namespace
