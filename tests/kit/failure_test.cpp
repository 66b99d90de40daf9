// What the kit says of user logic that breaks its rules: a failure that names the thread and the
// virtual time it did not reach, and advance returns instead of hanging.
#include <gtest/gtest-spi.h>

#include "kit/vexlo_kit.h"

extern "C" int misbehaviour;

namespace {

using vexlo_kit::HostOptions;
using vexlo_kit::LogicHost;

HostOptions quickLimit() {
  HostOptions options;
  options.wallLimitMs = 300;
  return options;
}

TEST(FailureTest, ThreadThatNeverSleepsIsNamedAndAdvanceReturns) {
  struct Case {
    int misbehaviour;
    const char* what;
  };
  for (const Case& c : {Case{1, "spins"}, Case{2, "waits on the real clock"}}) {
    SCOPED_TRACE(c.what);
    misbehaviour = c.misbehaviour;
    LogicHost host(quickLimit());
    host.start();
    bool reached = true;
    EXPECT_NONFATAL_FAILURE(reached = host.advance(5000),
                            "the main thread did not reach virtual time 5000 ms: woken at 1000 ms, "
                            "it neither slept (vexloSleep) nor returned within 300 ms");
    EXPECT_FALSE(reached);
    EXPECT_FALSE(host.advance(10));  // the run is over
    host.stop();                     // the logic sees the stop and returns
  }
}

TEST(FailureTest, MainThreadThatSleepsOnAfterTheStopIsReported) {
  misbehaviour = 3;
  // Its thread never returns: the host is left to the thread, as the kit documents.
  auto* host = new LogicHost(quickLimit());
  host->start();
  EXPECT_TRUE(host->advance(1500));
  EXPECT_NONFATAL_FAILURE(host->stop(), "the main thread went on sleeping after the stop");
  delete host;
}

TEST(FailureTest, HandlerThatSleepsOnTheTestsThreadIsReported) {
  misbehaviour = 4;
  LogicHost host(quickLimit());
  host.start();
  EXPECT_NONFATAL_FAILURE(host.pressKey('s'), "vexloSleep(10) on a thread the kit does not run");
  misbehaviour = 0;
}

TEST(FailureTest, WellBehavedLogicRunsAndStops) {
  misbehaviour = 0;
  LogicHost host(quickLimit());
  host.start();
  EXPECT_TRUE(host.advance(10000));
  EXPECT_EQ(host.now(), 10000u);
}

}  // namespace
