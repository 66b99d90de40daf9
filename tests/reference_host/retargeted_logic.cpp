// Test user logic for a module retargeted to motohawk.dbc (HS CAN), socialledge.dbc (MS CAN) and
// abs.dbc (Chassis CAN): at the start it loads ExampleMessage, prints its signals, sets new
// physical values, encodes and transmits them; every received ExampleMessage is loaded and
// printed again. On the chassis network it keeps the mean of the last wheel speeds of BREMSE_33
// and answers every ABS_Switch with a BREMSE_53: the switch position, a front-axle pressure from
// the mean speed, a counter and the ABS-active flag.
#include "vexlo.h"

namespace {
double meanSpeed = 0;
unsigned brakeCounter = 0;

void printExample(const char* what) {
  DB_ExampleMessage_HS_CAN message = {};
  DB_ExampleMessage_HS_CAN_Init(&message);
  double values[3];
  uint64_t raws[3];
  DB_ExampleMessage_HS_CAN_GetPhysicalValues(&message, values);
  DB_ExampleMessage_HS_CAN_GetRawValues(&message, raws);
  outputPrintf("%s|%s|%x|%x|%d|%.17g,%.17g,%.17g|%llu,%llu,%llu\n", what,
               message.Network == HS_CAN_Index ? "HS CAN" : "other",
               static_cast<unsigned>(message.Id), static_cast<unsigned>(message.Flags),
               static_cast<int>(message.DataLength), values[0], values[1], values[2],
               static_cast<unsigned long long>(raws[0]), static_cast<unsigned long long>(raws[1]),
               static_cast<unsigned long long>(raws[2]));
}

void chassisMessage(const MessageRecord* message) {
  DB_BREMSE_33_Chassis_CAN speeds = {};
  DB_BREMSE_33_Chassis_CAN_Init(&speeds);
  if (message->Id == speeds.Id) {
    meanSpeed = (speeds.Signal0.PhysicalValue + speeds.Signal1.PhysicalValue +
                 speeds.Signal2.PhysicalValue + speeds.Signal3.PhysicalValue) /
                4;
    return;
  }
  DB_ABS_Switch_Chassis_CAN switched = {};
  DB_ABS_Switch_Chassis_CAN_Init(&switched);
  if (message->Id != switched.Id) return;
  DB_BREMSE_53_Chassis_CAN brake = {};
  DB_BREMSE_53_Chassis_CAN_Init(&brake);
  brake.Signal0.PhysicalValue = switched.Signal0.PhysicalValue;  // SwitchPosition
  brake.Signal1.PhysicalValue = -meanSpeed / 2;                  // P_FA, bar
  brake.Signal3.PhysicalValue = ++brakeCounter % 4;              // Bremse_53_cnt
  brake.Signal5.PhysicalValue = meanSpeed > 10 ? 1 : 0;          // ABS_Active
  DB_BREMSE_53_Chassis_CAN_UpdateBytesFromPhysical(&brake);
  DB_BREMSE_53_Chassis_CAN_Transmit(&brake);
  outputPrintf("BREMSE_53 %u: switch %g pressure %.4f active %g\n", brakeCounter,
               brake.Signal0.PhysicalValue, brake.Signal1.PhysicalValue,
               brake.Signal5.PhysicalValue);
}
}  // namespace

void userStarted(void) {
  printExample("load");
  DB_ExampleMessage_HS_CAN message = {};
  DB_ExampleMessage_HS_CAN_Init(&message);
  message.Signal0.PhysicalValue = 260.5;  // Temperature, degK
  message.Signal1.PhysicalValue = 3.2;    // AverageRadius, m
  message.Signal2.PhysicalValue = 1;      // Enable
  int encoded = DB_ExampleMessage_HS_CAN_UpdateBytesFromPhysical(&message);
  int sent = DB_ExampleMessage_HS_CAN_Transmit(&message);
  outputPrintf("sent|%d|%d\n", encoded, sent);
}

void userMessage(MessageRecord* message) {
  if (message->Network == HS_CAN_Index && message->Id == 0x1F0) printExample("received");
  if (message->Network == Chassis_CAN_Index) chassisMessage(message);
}
