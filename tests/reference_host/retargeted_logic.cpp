// Test user logic for a module retargeted to motohawk.dbc (HS CAN), socialledge.dbc (MS CAN) and
// abs.dbc (Chassis CAN), written with the names that its catalogue gives and nothing else: at the
// start it loads ExampleMessage, prints its signals, sets new physical values, encodes and
// transmits them; every received ExampleMessage is loaded and printed again. On the chassis
// network it keeps the mean of the last wheel speeds of BREMSE_33 and answers every ABS_Switch
// with a BREMSE_53: the switch position, a front-axle pressure from the mean speed, a counter and
// the ABS-active flag.
#include "vexlo.h"

namespace {
double meanSpeed = 0;
unsigned brakeCounter = 0;

void printExample(const char* what) {
  DB_ExampleMessage_HS_CAN message = {};
  DB_ExampleMessage_HS_CAN_Init(&message);
  // The value arrays run in slot order: Temperature, AverageRadius, Enable.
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

// A message of the chassis network, as received: its identifier tells which; _Init loads the
// bytes that the host stored from the frame.
void chassisMessage(const MessageRecord* message) {
  if (message->Id == DB_BREMSE_33_Chassis_CAN_Id) {
    DB_BREMSE_33_Chassis_CAN speeds = {};
    DB_BREMSE_33_Chassis_CAN_Init(&speeds);
    meanSpeed = (speeds.whlspeed_FL.PhysicalValue + speeds.whlspeed_FR.PhysicalValue +
                 speeds.whlspeed_RL.PhysicalValue + speeds.whlspeed_RR.PhysicalValue) /
                4;
    return;
  }
  if (message->Id != DB_ABS_Switch_Chassis_CAN_Id) return;
  DB_ABS_Switch_Chassis_CAN switched = {};
  DB_ABS_Switch_Chassis_CAN_Init(&switched);
  DB_BREMSE_53_Chassis_CAN brake = {};
  DB_BREMSE_53_Chassis_CAN_Init(&brake);
  brake.SwitchPosition.PhysicalValue = switched.ABS_Switchposition.PhysicalValue;
  brake.P_FA.PhysicalValue = -meanSpeed / 2;
  brake.Bremse_53_cnt.PhysicalValue = ++brakeCounter % 4;
  brake.ABS_Active.PhysicalValue = meanSpeed > 10 ? 1 : 0;
  DB_BREMSE_53_Chassis_CAN_UpdateBytesFromPhysical(&brake);
  DB_BREMSE_53_Chassis_CAN_Transmit(&brake);
  outputPrintf("BREMSE_53 %u: switch %g pressure %.4f active %g\n", brakeCounter,
               brake.SwitchPosition.PhysicalValue, brake.P_FA.PhysicalValue,
               brake.ABS_Active.PhysicalValue);
}
}  // namespace

void userStarted(void) {
  printExample("load");
  DB_ExampleMessage_HS_CAN message = {};
  DB_ExampleMessage_HS_CAN_Init(&message);
  message.Temperature.PhysicalValue = 260.5;
  message.AverageRadius.PhysicalValue = 3.2;
  message.Enable.PhysicalValue = DB_ExampleMessage_HS_CAN_Enable_Enabled;
  int encoded = DB_ExampleMessage_HS_CAN_UpdateBytesFromPhysical(&message);
  int sent = DB_ExampleMessage_HS_CAN_Transmit(&message);
  outputPrintf("sent|%d|%d\n", encoded, sent);
}

void userMessage(MessageRecord* message) {
  if (message->Network == HS_CAN_Index && message->Id == DB_ExampleMessage_HS_CAN_Id) {
    printExample("received");
  }
  if (message->Network == Chassis_CAN_Index) chassisMessage(message);
}
