// The reaction logic's own kit tests: the throttle command follows the steering angle and the
// last wheel speed, read from the frames that arrived.
#include "kit/vexlo_kit.h"

namespace {

using ::testing::ElementsAre;
using vexlo_kit::LogicHost;
using vexlo_kit::TransmittedSignals;

TEST(ReactionLogic, TorqueGrowsWithTheAngleAndFallsWithTheSpeed) {
  LogicHost host;
  host.start();
  host.receive("HS CAN", 0x136, {0x64, 0, 0, 0, 0, 0, 0, 0});  // wheel speed 100
  host.receive("HS CAN", 0x133, {0xD3, 0, 1, 3});              // angle 211
  // The speed frame is only stored, so the angle frame accounts for the single transmission, with
  // Signal1 = 844 - 100 = 744.
  EXPECT_THAT(host.transmissions(),
              ElementsAre(TransmittedSignals("DB_Throttle_HS_CAN", {{"Signal1", 211 * 4 - 100}})));
  EXPECT_EQ(host.transmissions()[0].message, "DB_Throttle_HS_CAN");
  EXPECT_EQ(host.transmissions()[0].frame.id, 0x138u);
}

TEST(ReactionLogic, AMismatchNamesTheSignalAndWhatWasSent) {
  LogicHost host;
  host.start();
  // A zero speed frame replaces whatever speed the logic held, so angle 10 gives exactly 10 * 4 -
  // 0 = 40, one less than the 41 asked for below.
  host.receive("HS CAN", 0x136, std::vector<uint8_t>(8, 0));
  host.receive("HS CAN", 0x133, {10, 0, 0, 0});
  ASSERT_EQ(host.transmissions().size(), 1u);
  const vexlo_kit::Transmission sent = host.transmissions()[0];
  ::testing::StringMatchResultListener why;
  EXPECT_FALSE(::testing::ExplainMatchResult(
      TransmittedSignals("DB_Throttle_HS_CAN", {{"Signal1", 41}}), sent, &why));
  // The listener accumulates text from one match to the next, so its message is compared before
  // the two calls below can add to it. Those need only fail: one asks for a signal the message
  // lacks, the other for a different message.
  EXPECT_EQ(why.str(), "with Signal1=40");
  EXPECT_FALSE(::testing::ExplainMatchResult(
      TransmittedSignals("DB_Throttle_HS_CAN", {{"NoSuchSignal", 1}}), sent, &why));
  EXPECT_FALSE(::testing::ExplainMatchResult(
      TransmittedSignals("DB_Wheel_Speeds_HS_CAN", {{"Signal1", 40}}), sent, &why));
}

}  // namespace
