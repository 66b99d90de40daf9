// Lane-keeping style user logic on the built-in project: it keeps the last wheel speed it
// received, and on every steering angle transmits a throttle command with a counter, a torque
// that grows with the angle and falls with the speed, and a checksum; it prints what it sent.
#include "vexlo.h"

namespace {
double lastSpeed = 0;
uint16_t counter = 0;
}  // namespace

void userMessage(MessageRecord* message) {
  if (message->Network != HS_CAN_Index) return;
  DB_Wheel_Speeds_HS_CAN speeds = {};
  DB_Wheel_Speeds_HS_CAN_Init(&speeds);
  if (message->Id == speeds.Id) {
    lastSpeed = speeds.Signal0.PhysicalValue;
    return;
  }
  DB_Steering_Wheel_Angle_HS_CAN angle = {};
  DB_Steering_Wheel_Angle_HS_CAN_Init(&angle);
  if (message->Id != angle.Id) return;
  double torque = angle.Signal0.PhysicalValue * 4 - lastSpeed;
  DB_Throttle_HS_CAN command = {};
  DB_Throttle_HS_CAN_Init(&command);
  command.Signal0.PhysicalValue = ++counter;
  command.Signal1.PhysicalValue = torque < 0 ? 0 : torque;
  command.Signal2.PhysicalValue = (counter * 31 + angle.Signal0.RawValue) & 0xFFFF;
  DB_Throttle_HS_CAN_UpdateBytesFromPhysical(&command);
  DB_Throttle_HS_CAN_Transmit(&command);
  outputPrintf("command %u: angle %g speed %g torque %g\n", static_cast<unsigned>(counter),
               angle.Signal0.PhysicalValue, lastSpeed, command.Signal1.PhysicalValue);
}
