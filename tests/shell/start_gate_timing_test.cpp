// The gate against the system's clock. Bounds are generous: the machine is shared and a 1 ms
// sleep may take far longer (the Windows timer has a resolution of 10-16 ms).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/shell/shell_fixture.h"
#include "vexlo/start_delay.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class StartGateTimingTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    useSystemClock();
    countEventHandlers(handlerCalls);
    userHooks.started = [this] { ++startedCalls; };
  }

  std::atomic<int> handlerCalls{0};
  int startedCalls = 0;
};

TEST_F(StartGateTimingTest, StartedCalled100MsIntoA500MsDelayReturnsAbout400MsLater) {
  setStartDelay(500);
  const auto armed = Clock::now();
  KPXVexloExtensionBeforeStarted();
  // Calls that end well inside the window must all drop, however slowly the machine runs.
  int checked = 0;
  while (msSince(armed) < 90) {
    const int passed = eventsPassed(handlerCalls);
    if (msSince(armed) < 300) {
      EXPECT_EQ(passed, 0);
      ++checked;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_until(armed + std::chrono::milliseconds(100));

  const auto called = Clock::now();
  KPXVexloExtensionStarted();
  const long long waited = msSince(called);
  EXPECT_GE(waited, 350);
  EXPECT_LE(waited, 1200);
  EXPECT_EQ(startedCalls, 1);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(handlerCalls.load(), 0);
  EXPECT_EQ(eventsPassed(handlerCalls), static_cast<int>(std::size(kDroppingEntries)));
}

TEST_F(StartGateTimingTest, DelaySetInBeforeStartedHandlerHoldsMainBack) {
  userHooks.beforeStarted = [] { setStartDelay(300); };
  int mainCalls = 0;
  userHooks.main = [&] { ++mainCalls; };
  const auto armed = Clock::now();
  KPXVexloExtensionBeforeStarted();
  KPXVexloExtensionMain(0);
  const long long waited = msSince(armed);
  EXPECT_GE(waited, 270);
  EXPECT_LE(waited, 1000);
  EXPECT_EQ(mainCalls, 1);
}

TEST_F(StartGateTimingTest, ZeroDelayStartsAtOnce) {
  setStartDelay(0);
  KPXVexloExtensionBeforeStarted();
  const auto called = Clock::now();
  KPXVexloExtensionStarted();
  EXPECT_LE(msSince(called), 250);
  EXPECT_EQ(startedCalls, 1);
}

}  // namespace
