// Kit tests of the retargeted logic, as a module author writes them: built with
// -DVEXLO_CATALOGUE and -DVEXLO_LOGIC_TESTS, fed the project database files that
// VEXLO_RETARGET_DATABASES names (separated by ';').
#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/vexlo_kit.h"

namespace {

using ::testing::ElementsAre;
using vexlo_kit::LogicHost;
using vexlo_kit::TransmittedSignals;

vexlo_kit::HostOptions projectOptions() {
  vexlo_kit::HostOptions options;
  const char* listed = std::getenv("VEXLO_RETARGET_DATABASES");
  std::stringstream databases(listed ? listed : "");
  for (std::string database; std::getline(databases, database, ';');) {
    if (!database.empty()) options.databases.push_back(database);
  }
  return options;
}

// Four wheel speeds of 20 m/s: raw 1280 at 0.015625 m/s.
const std::vector<uint8_t> kTwentyMetresASecond = {0x00, 0x05, 0x00, 0x05, 0x00, 0x05, 0x00, 0x05};

TEST(RetargetedLogic, AnswersEverySwitchWithABrakeCommandFromTheLastSpeeds) {
  LogicHost host(projectOptions());
  host.start();
  host.receive("Chassis CAN", 835, kTwentyMetresASecond);
  host.receive("Chassis CAN", 588, {3, 0, 0, 0, 0, 0, 0, 0});
  host.receive("Chassis CAN", 588, {7, 0, 0, 0, 0, 0, 0, 0});
  auto sent = host.transmissions();
  ASSERT_EQ(sent.size(), 3u) << host.notes();  // ExampleMessage at the start, then two brakes
  EXPECT_THAT(std::vector<vexlo_kit::Transmission>(sent.begin() + 1, sent.end()),
              ElementsAre(TransmittedSignals("BREMSE_53", {{"SwitchPosition", 3},
                                                           {"P_FA", -10},
                                                           {"Bremse_53_cnt", 1},
                                                           {"ABS_Active", 1}}),
                          TransmittedSignals("DB_BREMSE_53_Chassis_CAN",
                                             {{"SwitchPosition", 7}, {"Bremse_53_cnt", 2}})));
  EXPECT_EQ(sent[1].frame.network, "Chassis CAN");
  EXPECT_EQ(sent[1].frame.id, 1472u);
}

TEST(RetargetedLogic, ReadsTheSignalsOfTheFrameThatArrived) {
  LogicHost host(projectOptions());
  host.start();
  host.receive("HS CAN", 0x1F0, {0xC1, 0xA0, 0x55, 0, 0, 0, 0, 0});
  EXPECT_NE(host.output().find("received|HS CAN|1f0|"), std::string::npos) << host.output();
  EXPECT_EQ(host.output().find("received|HS CAN|1f0|0|8|0,0,0"), std::string::npos)
      << host.output();
}

TEST(RetargetedLogic, ASignalValueThatWasNotSentIsReported) {
  LogicHost host(projectOptions());
  host.start();
  // The logic's speed outlives a host, as a module's state outlives a run.
  host.receive("Chassis CAN", 835, std::vector<uint8_t>(8, 0));
  host.receive("Chassis CAN", 588, {2, 0, 0, 0, 0, 0, 0, 0});
  auto sent = host.transmissions();
  ASSERT_EQ(sent.size(), 2u);
  ::testing::StringMatchResultListener why;
  EXPECT_FALSE(::testing::ExplainMatchResult(TransmittedSignals("BREMSE_53", {{"ABS_Active", 1}}),
                                             sent[1], &why));
  EXPECT_EQ(why.str(), "with ABS_Active=0");
}

}  // namespace
