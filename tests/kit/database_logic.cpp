// Test user logic for the kit with a project database: prints how the host defines the database
// message DB_Trigger_Velmo when the run starts, and loads it for every message received.
#include "vexlo.h"

void userStarted(void) {
  DB_Trigger_Velmo trigger = {};
  DB_Trigger_Velmo_Init(&trigger);
  outputPrintf("Trigger %x %d\n", static_cast<unsigned>(trigger.Id),
               static_cast<int>(trigger.DataLength));
}

void userMessage(MessageRecord*) {
  DB_Trigger_Velmo trigger = {};
  DB_Trigger_Velmo_Init(&trigger);
}
