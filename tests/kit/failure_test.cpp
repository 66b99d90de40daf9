// What the kit says of user logic that breaks its rules: a failure that names the thread and the
// virtual time it did not reach, and advance returns instead of hanging.
#include <gtest/gtest-spi.h>

#include "kit/vexlo_kit.h"
#include "vexlo/records.h"

extern "C" int misbehaviour;

namespace {

using vexlo_kit::HostOptions;
using vexlo_kit::LogicHost;

HostOptions quickLimit() {
  HostOptions options;
  options.wallLimitMs = 1000;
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
                            "it neither slept (vexloSleep) nor returned within 1000 ms");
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

namespace {

using ::testing::ElementsAre;
using vexlo_kit::Bytes;
using vexlo_kit::Frame;
using vexlo_kit::Transmission;
using vexlo_kit::Transmitted;
using vexlo_kit::TransmittedAt;

// Both the frame sent and the frame expected in candump form, and what differs.
TEST(FailureTest, MismatchShowsTheFramesInCandumpForm) {
  const std::vector<Transmission> sent = {
      Transmission{1500, Frame{"HS CAN", 0x7E8, {0x01, 0x02, 0x03}, 0}},
      Transmission{1750, Frame{"MS CAN", 0x18F00010, {0xAA}, VEXLO_FLAG_EXTENDED_ID}}};
  auto expectSent = [&sent](const vexlo_kit::TransmittedMatcher& first,
                            const vexlo_kit::TransmittedMatcher& second) {
    EXPECT_THAT(sent, ElementsAre(first, second));
  };
  EXPECT_NONFATAL_FAILURE(expectSent(Transmitted("HS CAN", 0x7E8, Bytes({0x01, 0x02, 0x04})),
                                     Transmitted("MS CAN", 0x18F00010, Bytes({0xAA}))),
                          "element #0 is (any time) can0 7E8#010204,\n"
                          "element #1 is (any time) can1 18F00010#AA");
  EXPECT_NONFATAL_FAILURE(expectSent(Transmitted("HS CAN", 0x7E8, Bytes({0x01, 0x02, 0x04})),
                                     Transmitted("MS CAN", 0x18F00010, Bytes({0xAA}))),
                          "{ (1.500000) can0 7E8#010203, (1.750000) can1 18F00010#AA }");
  EXPECT_NONFATAL_FAILURE(expectSent(Transmitted("HS CAN", 0x7E8, Bytes({0x01, 0x02, 0x03})),
                                     TransmittedAt(1700, "MS CAN", 0x18F00010, Bytes({0xAA}))),
                          "at 1750 ms");
  expectSent(Transmitted("HS CAN", 0x7E8, Bytes({0x01, 0x02, 0x03})),
             TransmittedAt(1750, "MS CAN", 0x18F00010, Bytes({0xAA})));
}

}  // namespace
