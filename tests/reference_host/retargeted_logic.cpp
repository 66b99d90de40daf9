// Test user logic for a module retargeted to motohawk.dbc (HS CAN) and socialledge.dbc (MS CAN):
// at the start it loads ExampleMessage, prints its signals, sets new physical values, encodes and
// transmits them; every received ExampleMessage is loaded and printed again.
#include "vexlo.h"

namespace {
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
}
