// Kit tests of the retargeted logic, as a module author writes them, with the names that the
// catalogue gives: built with -DVEXLO_CATALOGUE and -DVEXLO_LOGIC_TESTS, fed the project database
// files that VEXLO_RETARGET_DATABASES names (separated by ';'), or with none, the layout that the
// catalogue itself describes.
#include <cstdlib>
#include <sstream>
#include <string>

#include "kit/vexlo_kit.h"
#include "vexlo.h"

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

template <class Record>
std::vector<uint8_t> bytesOf(const Record& record) {
  return std::vector<uint8_t>(record.Data, record.Data + record.DataLength);
}

// Four wheel speeds, as the host encodes them.
std::vector<uint8_t> wheelSpeeds(double metresASecond) {
  DB_BREMSE_33_Chassis_CAN speeds = {};
  DB_BREMSE_33_Chassis_CAN_Init(&speeds);
  speeds.whlspeed_FL.PhysicalValue = metresASecond;
  speeds.whlspeed_FR.PhysicalValue = metresASecond;
  speeds.whlspeed_RL.PhysicalValue = metresASecond;
  speeds.whlspeed_RR.PhysicalValue = metresASecond;
  EXPECT_EQ(DB_BREMSE_33_Chassis_CAN_UpdateBytesFromPhysical(&speeds), 1);
  return bytesOf(speeds);
}

std::vector<uint8_t> switchPosition(double position) {
  DB_ABS_Switch_Chassis_CAN switched = {};
  DB_ABS_Switch_Chassis_CAN_Init(&switched);
  switched.ABS_Switchposition.PhysicalValue = position;
  EXPECT_EQ(DB_ABS_Switch_Chassis_CAN_UpdateBytesFromPhysical(&switched), 1);
  return bytesOf(switched);
}

TEST(RetargetedLogic, AnswersEverySwitchWithABrakeCommandFromTheLastSpeeds) {
  LogicHost host(projectOptions());
  host.start();
  host.receive("Chassis CAN", DB_BREMSE_33_Chassis_CAN_Id, wheelSpeeds(20));
  host.receive("Chassis CAN", DB_ABS_Switch_Chassis_CAN_Id, switchPosition(3));
  host.receive("Chassis CAN", DB_ABS_Switch_Chassis_CAN_Id, switchPosition(7));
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
  EXPECT_EQ(sent[1].frame.id, static_cast<uint32_t>(DB_BREMSE_53_Chassis_CAN_Id));
  EXPECT_EQ(sent[1].frame.flags, static_cast<uint32_t>(DB_BREMSE_53_Chassis_CAN_Flags));
}

TEST(RetargetedLogic, ReadsTheSignalsOfTheFrameThatArrived) {
  LogicHost host(projectOptions());
  host.start();
  DB_ExampleMessage_HS_CAN example = {};
  DB_ExampleMessage_HS_CAN_Init(&example);
  example.Temperature.PhysicalValue = 250.5;
  example.Enable.PhysicalValue = DB_ExampleMessage_HS_CAN_Enable_Enabled;
  ASSERT_EQ(DB_ExampleMessage_HS_CAN_UpdateBytesFromPhysical(&example), 1);
  host.receive("HS CAN", DB_ExampleMessage_HS_CAN_Id, bytesOf(example));
  // The identifier in hex, flags, length, then Temperature, AverageRadius, Enable.
  std::ostringstream expected;
  expected << "received|HS CAN|" << std::hex << DB_ExampleMessage_HS_CAN_Id << "|0|8|250.5,0,1|";
  EXPECT_NE(host.output().find(expected.str()), std::string::npos) << host.output();
}

TEST(RetargetedLogic, ASignalValueThatWasNotSentIsReported) {
  LogicHost host(projectOptions());
  host.start();
  // The logic's speed outlives a host, as a module's state outlives a run.
  host.receive("Chassis CAN", DB_BREMSE_33_Chassis_CAN_Id, wheelSpeeds(0));
  host.receive("Chassis CAN", DB_ABS_Switch_Chassis_CAN_Id, switchPosition(2));
  auto sent = host.transmissions();
  ASSERT_EQ(sent.size(), 2u);
  ::testing::StringMatchResultListener why;
  EXPECT_FALSE(::testing::ExplainMatchResult(TransmittedSignals("BREMSE_53", {{"ABS_Active", 1}}),
                                             sent[1], &why));
  EXPECT_EQ(why.str(), "with ABS_Active=0");
}

}  // namespace
