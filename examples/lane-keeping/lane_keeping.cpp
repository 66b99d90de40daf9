// Lane keeping for a small car on the socialledge database: the side sonars measure the distance
// to the lane's walls, and the module steers towards the middle of the lane and drives on while
// the way ahead is clear, once the driver controller's heartbeat has said SYNC. The motor command
// goes out every 100 ms, the cycle time the database gives it; disengaged, it asks for nothing.
#include <atomic>
#include <cmath>

#include "vexlo.h"

namespace {
// Steering steps per centimetre off the lane's middle.
constexpr double kSteerPerCm = 0.2;
// MOTOR_CMD_steer is 4 signed bits with an offset of -5: it carries -13 to 2, and the database
// gives -5 to 5 as its range, so -5 (full lock left) to 2 is what the car can be asked for.
constexpr int kSteerLeftmost = -5;
constexpr int kSteerRightmost = 2;
// An obstacle this close ahead stops the car; it still steers.
constexpr double kStopDistanceCm = 50;
constexpr int kCruise = 4;
constexpr uint32_t kCommandCycleMs = 100;

// Written on the host's thread (received messages), read by the module's main thread.
std::atomic<bool> engaged{false};
std::atomic<int> steer{0};
std::atomic<int> drive{0};

void disengage(const char* why) {
  if (engaged.exchange(false)) outputPrintf("lane keeping off: %s\n", why);
}

void onHeartbeat() {
  DB_DRIVER_HEARTBEAT_HS_CAN heartbeat = {};
  DB_DRIVER_HEARTBEAT_HS_CAN_Init(&heartbeat);  // the frame just received, decoded
  switch (static_cast<int>(heartbeat.DRIVER_HEARTBEAT_cmd.PhysicalValue)) {
    case DB_DRIVER_HEARTBEAT_HS_CAN_DRIVER_HEARTBEAT_cmd_DRIVER_HEARTBEAT_cmd_SYNC:
      if (!engaged.exchange(true)) outputPrintf("lane keeping on\n");
      break;
    case DB_DRIVER_HEARTBEAT_HS_CAN_DRIVER_HEARTBEAT_cmd_DRIVER_HEARTBEAT_cmd_REBOOT:
      disengage("the driver controller reboots");
      break;
    default:
      break;
  }
}

void onSonars() {
  DB_SENSOR_SONARS_HS_CAN sonars = {};
  DB_SENSOR_SONARS_HS_CAN_Init(&sonars);
  // Page 1 carries the unfiltered distances, which are too noisy to steer by.
  if (sonars.SENSOR_SONARS_mux.PhysicalValue != 0) return;
  if (sonars.SENSOR_SONARS_err_count.PhysicalValue != 0) {
    steer = 0;
    drive = 0;
    return;
  }
  // Positive: the car is left of the middle, and steers right.
  double offCentre =
      (sonars.SENSOR_SONARS_right.PhysicalValue - sonars.SENSOR_SONARS_left.PhysicalValue) / 2;
  long wanted = std::lround(offCentre * kSteerPerCm);
  steer = static_cast<int>(wanted > kSteerRightmost  ? kSteerRightmost
                           : wanted < kSteerLeftmost ? kSteerLeftmost
                                                     : wanted);
  drive = sonars.SENSOR_SONARS_middle.PhysicalValue < kStopDistanceCm ? 0 : kCruise;
}

void onMotorStatus() {
  DB_MOTOR_STATUS_HS_CAN status = {};
  DB_MOTOR_STATUS_HS_CAN_Init(&status);
  if (status.MOTOR_STATUS_wheel_error.PhysicalValue != 0) disengage("wheel error");
}
}  // namespace

// Every measurement starts disengaged, whatever the last one ended with.
void userBeforeStarted(void) {
  engaged = false;
  steer = 0;
  drive = 0;
}

void userMessage(MessageRecord* message) {
  if (message->Network != HS_CAN_Index) return;
  switch (message->Id) {
    case DB_DRIVER_HEARTBEAT_HS_CAN_Id:
      onHeartbeat();
      break;
    case DB_SENSOR_SONARS_HS_CAN_Id:
      onSonars();
      break;
    case DB_MOTOR_STATUS_HS_CAN_Id:
      onMotorStatus();
      break;
    default:
      break;
  }
}

void userMain(void) {
  DB_MOTOR_CMD_HS_CAN command = {};
  while (!vexloStopRequested()) {
    DB_MOTOR_CMD_HS_CAN_Init(&command);
    bool on = engaged;
    command.MOTOR_CMD_steer.PhysicalValue = on ? steer.load() : 0;
    command.MOTOR_CMD_drive.PhysicalValue = on ? drive.load() : 0;
    DB_MOTOR_CMD_HS_CAN_Transmit(&command);
    vexloSleep(kCommandCycleMs);
  }
}
