// The module's own user logic under the kit: the example of docs/testing-user-logic.md.
#include <chrono>

#include "kit/vexlo_kit.h"
#include "vexlo.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vexlo_kit::Bytes;
using vexlo_kit::LogicHost;
using vexlo_kit::TransmittedAt;

// The diagnostic response as the project defines it, with byte 0 set to 1 by the logic.
const std::vector<uint8_t> kTen = {0x01, 0x02, 0xFF, 0xC1, 0x23, 0x08, 0x09, 0xC0, 0x73, 0x00};
const std::vector<uint8_t> kTwenty = {0x01, 0x02, 0xFF, 0xC1, 0x23, 0x08, 0x09, 0xC0, 0x73, 0x00,
                                      0x08, 0xC1, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00};

TEST(DefaultLogicTest, SendsTenTwentyTenOnceASecondAndPrintsOneLinePerCycle) {
  LogicHost host;
  host.start();
  host.advance(2999);
  EXPECT_THAT(host.transmissions(),
              ElementsAre(TransmittedAt(0, "HS CAN", 0x7E8, Bytes(kTen)),
                          TransmittedAt(1000, "HS CAN", 0x7E8, Bytes(kTwenty)),
                          TransmittedAt(2000, "HS CAN", 0x7E8, Bytes(kTen))));
  EXPECT_EQ(host.output(), "eeeee\n");
  host.advance(1);  // the next cycle begins with a fresh load
  EXPECT_EQ(host.transmissions().size(), 4u);
  EXPECT_THAT(host.transmissions().back(), TransmittedAt(3000, "HS CAN", 0x7E8, Bytes(kTen)));
}

TEST(DefaultLogicTest, TenCyclesRunInVirtualTime) {
  LogicHost host;
  const auto began = std::chrono::steady_clock::now();
  host.start();
  host.advance(30000 - 1);
  const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now() - began)
                          .count();
  const std::vector<vexlo_kit::Transmission> sent = host.transmissions();
  ASSERT_EQ(sent.size(), 30u);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].timeMs, 1000 * i);
    EXPECT_EQ(sent[i].frame.data.size(), i % 3 == 1 ? 20u : 10u);
  }
  EXPECT_EQ(host.output().size(), 10 * std::string("eeeee\n").size());
  // Thirty seconds of the logic's time in far less of ours, whatever the machine's load.
  EXPECT_LT(tookMs, 10000);
  ::testing::Test::RecordProperty("real_ms", std::to_string(tookMs));
}

TEST(DefaultLogicTest, StartDelayHoldsBackTheFirstTransmissionAndDropsKeys) {
  LogicHost host;
  setStartDelay(500);
  host.start();
  host.pressKey('a');  // dropped while the delay is pending
  host.advance(499);
  EXPECT_THAT(host.transmissions(), IsEmpty());
  host.advance(1);
  EXPECT_THAT(host.transmissions(), ElementsAre(TransmittedAt(500, "HS CAN", 0x7E8, Bytes(kTen))));
}

TEST(DefaultLogicTest, KeyPressesLeaveTheCycleAsItWas) {
  LogicHost host;
  host.start();
  host.advance(500);
  host.pressKey('x', 3);
  host.advance(1000);
  EXPECT_THAT(host.transmissions(),
              ElementsAre(TransmittedAt(0, "HS CAN", 0x7E8, Bytes(kTen)),
                          TransmittedAt(1000, "HS CAN", 0x7E8, Bytes(kTwenty))));
}

TEST(DefaultLogicTest, StopEndsTheLoopInTheSleepUnderWay) {
  LogicHost host;
  host.start();
  host.advance(1500);
  host.stop();  // fails the test if the main thread does not return
  host.advance(5000);
  EXPECT_EQ(host.transmissions().size(), 2u);
}

// Run with --gtest_repeat: every repeat records what the first one did, byte for byte.
TEST(DefaultLogicTest, SameRecordingEveryRun) {
  static std::string first;
  LogicHost host;
  host.start();
  host.advance(1200);
  host.receive("HS CAN", 0x123, {1, 2, 3});
  host.pressKey('k');
  host.advance(4000);
  host.stop();
  const std::string recording = host.recording();
  EXPECT_NE(recording.find("hostObjectTransmit"), std::string::npos) << recording;
  if (first.empty()) first = recording;
  EXPECT_EQ(recording, first);
}

}  // namespace
