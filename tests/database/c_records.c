/* User logic in plain C11: the records' fields by name, the accessors with C linkage. */
#include <stddef.h>
#include <string.h>

#include "vexlo/catalogue.h"
#include "vexlo/records.h"

/* Compile-time checks pin the record layout as C sees it, then small functions drive the records
   and accessors so that a C++ test can check the outcome. Those with a record zero it, load it
   with _Init and only then set fields, since the load may overwrite them. */
_Static_assert(offsetof(DB_Trigger_Velmo, Data) == offsetof(MessageRecord, Data), "C layout");
_Static_assert(offsetof(DB_Trigger_Velmo, HostBlock) == sizeof(MessageRecord), "C layout");
_Static_assert(offsetof(DB_Trigger_Velmo, Signal2) == 176, "C layout");
_Static_assert(sizeof(DB_Trigger_Velmo) == 192, "C layout");
_Static_assert(offsetof(TX_DTC_Resp_ABS_HS_CAN, HostBlock) == sizeof(LongMessageRecord), "C layout");
_Static_assert(sizeof(TX_DTC_Resp_ABS_HS_CAN) == 8304, "C layout");

int32_t cSendResponse(int32_t dataLength) {
  TX_DTC_Resp_ABS_HS_CAN message;
  memset(&message, 0, sizeof message);
  TX_DTC_Resp_ABS_HS_CAN_Init(&message);
  message.DataLength = dataLength;
  message.Data[0] = 1;
  return TX_DTC_Resp_ABS_HS_CAN_Transmit(&message);
}

/* signal indexes raws unchecked, so it must be 0 to 2. Changing Signal1's physical value leaves
   its raw value as loaded. */
uint64_t cTriggerRaw(int32_t signal) {
  DB_Trigger_Velmo trigger;
  uint64_t raws[3];
  memset(&trigger, 0, sizeof trigger);
  DB_Trigger_Velmo_Init(&trigger);
  trigger.Signal1.PhysicalValue = 2.0;
  DB_Trigger_Velmo_GetRawValues(&trigger, raws);
  (void)DB_Trigger_Velmo_Transmit(&trigger);
  return raws[signal];
}

int32_t cJobAndNetwork(void) {
  int32_t value = 0;
  return DG__27_Security_Access_GetInt36() + HS_CAN_Request21(&value) + getLinChannel(11);
}
