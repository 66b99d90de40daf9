// The lane-keeping logic on the kit: frames in, motor commands out, on a clock that only the test
// moves.
#include <cstdint>
#include <tuple>
#include <vector>

#include "kit/vexlo_kit.h"
#include "vexlo.h"

using ::testing::ElementsAre;
using vexlo_kit::LogicHost;
using vexlo_kit::TransmittedSignals;

namespace {
// A motor command as it went out: when, and its two signals.
using Command = std::tuple<uint64_t, double, double>;

std::vector<Command> commands(const LogicHost& host) {
  std::vector<Command> out;
  for (const vexlo_kit::Transmission& sent : host.transmissions()) {
    if (sent.message != "MOTOR_CMD") continue;
    double steer = -99, drive = -99;
    for (const vexlo_kit::SignalValue& signal : sent.signals) {
      if (signal.name == "MOTOR_CMD_steer") steer = signal.value;
      if (signal.name == "MOTOR_CMD_drive") drive = signal.value;
    }
    out.emplace_back(sent.timeMs, steer, drive);
  }
  return out;
}

// SENSOR_SONARS page 0 (or 1, the unfiltered distances), packed by hand as the database lays it
// out: 4 bits of page, 12 of error count, then four 12-bit distances in tenths.
std::vector<uint8_t> sonars(double left, double middle, double right, unsigned errors = 0,
                            unsigned page = 0) {
  auto tenths = [](double cm) { return static_cast<uint64_t>(cm * 10 + 0.5); };
  uint64_t bits = page | uint64_t{errors} << 4 | tenths(left) << 16 | tenths(middle) << 28 |
                  tenths(right) << 40;
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
  return bytes;
}

void heartbeat(LogicHost& host, uint8_t command) {
  host.receive("HS CAN", DB_DRIVER_HEARTBEAT_HS_CAN_Id, {command});
}

const uint8_t kSync = DB_DRIVER_HEARTBEAT_HS_CAN_DRIVER_HEARTBEAT_cmd_DRIVER_HEARTBEAT_cmd_SYNC;
const uint8_t kReboot = DB_DRIVER_HEARTBEAT_HS_CAN_DRIVER_HEARTBEAT_cmd_DRIVER_HEARTBEAT_cmd_REBOOT;
}  // namespace

TEST(LaneKeeping, AsksForNothingEvery100MsUntilTheHeartbeatSaysSync) {
  LogicHost host;
  host.start();
  host.receive("HS CAN", DB_SENSOR_SONARS_HS_CAN_Id, sonars(60, 300, 140));
  host.advance(250);
  EXPECT_THAT(commands(host),
              ElementsAre(Command{0, 0, 0}, Command{100, 0, 0}, Command{200, 0, 0}));
  EXPECT_EQ(host.output(), "");
  heartbeat(host, kSync);
  host.advance(100);
  // The sonars heard before the heartbeat count: 40 cm left of the middle is past the most that
  // the signal carries to the right.
  EXPECT_THAT(host.transmissions().back(),
              TransmittedSignals("MOTOR_CMD", {{"MOTOR_CMD_steer", 2}, {"MOTOR_CMD_drive", 4}}));
  EXPECT_EQ(host.output(), "lane keeping on\n");
}

TEST(LaneKeeping, SteersTowardsTheMiddleAndStopsBeforeAnObstacle) {
  struct Case {
    double left, middle, right;
    unsigned errors;
    double steer, drive;
  };
  const Case cases[] = {
      {100, 300, 100, 0, 0, 4},  // in the middle
      {95, 300, 105, 0, 1, 4},   // 5 cm left of it: a step right
      {90, 300, 110, 0, 2, 4},   // 10 cm: two
      {60, 300, 140, 0, 2, 4},   // 40 cm: no more than the signal carries to the right
      {110, 300, 90, 0, -2, 4},  // right of the middle
      {130, 300, 70, 0, -5, 4},  // 30 cm right: full lock left, no further
      {95, 49, 105, 0, 1, 0},    // an obstacle ahead stops the car, which still steers
      {95, 50, 105, 0, 1, 4},    // at the stopping distance, on it goes
      {60, 300, 140, 3, 0, 0},   // sonar errors: straight, and stop
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "left " << c.left << " middle " << c.middle << " right "
                                      << c.right << " errors " << c.errors);
    LogicHost host;
    host.start();
    heartbeat(host, kSync);
    host.receive("HS CAN", DB_SENSOR_SONARS_HS_CAN_Id, sonars(c.left, c.middle, c.right, c.errors));
    host.advance(100);
    EXPECT_THAT(host.transmissions().back(),
                TransmittedSignals("MOTOR_CMD",
                                   {{"MOTOR_CMD_steer", c.steer}, {"MOTOR_CMD_drive", c.drive}}));
  }
}

TEST(LaneKeeping, IgnoresTheUnfilteredPage) {
  LogicHost host;
  host.start();
  heartbeat(host, kSync);
  host.receive("HS CAN", DB_SENSOR_SONARS_HS_CAN_Id, sonars(90, 300, 110));
  host.receive("HS CAN", DB_SENSOR_SONARS_HS_CAN_Id, sonars(130, 20, 70, 0, 1));
  host.advance(100);
  EXPECT_THAT(host.transmissions().back(),
              TransmittedSignals("MOTOR_CMD", {{"MOTOR_CMD_steer", 2}, {"MOTOR_CMD_drive", 4}}));
}

TEST(LaneKeeping, ARebootOrAWheelErrorDisengages) {
  for (bool reboot : {true, false}) {
    SCOPED_TRACE(reboot ? "reboot" : "wheel error");
    LogicHost host;
    host.start();
    heartbeat(host, kSync);
    host.receive("HS CAN", DB_SENSOR_SONARS_HS_CAN_Id, sonars(90, 300, 110));
    host.advance(100);
    if (reboot) {
      heartbeat(host, kReboot);
    } else {
      host.receive("HS CAN", DB_MOTOR_STATUS_HS_CAN_Id, {0x01, 0x10, 0x27});  // 10 kph
    }
    host.advance(200);
    EXPECT_THAT(commands(host), ElementsAre(Command{0, 0, 0}, Command{100, 2, 4},
                                            Command{200, 0, 0}, Command{300, 0, 0}));
    EXPECT_EQ(host.output(), std::string("lane keeping on\nlane keeping off: ") +
                                 (reboot ? "the driver controller reboots\n" : "wheel error\n"));
  }
}

TEST(LaneKeeping, ADriveFromACapture) {
  // drive.log: SYNC, then a sonar page each second, in the middle, 30 cm right of it, 10 cm right,
  // an obstacle ahead 5 cm left; REBOOT at 4.05 s.
  struct Phase {
    uint64_t from;
    double steer, drive;
  };
  const Phase phases[] = {{0, 0, 0},     {100, 0, 4},  {1100, -5, 4},
                          {2100, -2, 4}, {3100, 1, 0}, {4100, 0, 0}};
  std::vector<Command> expected;
  for (uint64_t time = 0; time <= 4500; time += 100) {
    const Phase* now = phases;
    for (const Phase& phase : phases)
      if (phase.from <= time) now = &phase;
    expected.emplace_back(time, now->steer, now->drive);
  }
  LogicHost host;
  host.start();
  ASSERT_EQ(host.replayCapture(DRIVE_CAPTURE), 6u);
  host.advance(4550);
  EXPECT_EQ(commands(host), expected);
  EXPECT_EQ(host.output(), "lane keeping on\nlane keeping off: the driver controller reboots\n");
}
