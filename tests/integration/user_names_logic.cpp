// User logic that chooses names the module uses inside, as variables and as functions with the
// same parameters. Were the module's names global, this file would not link, or the module would
// run the user's definitions instead of its own.
#include "vexlo.h"
#include "vexlo/host_table.h"

int32_t startDelay = 5;
uint32_t startDeadline = 6;
HostContext hostContext = nullptr;
int hostServices = 7;
uint8_t idMaskEnabled = 0;
int userCalls = 0;

void storeHostServices(HostContext context, const HostFunctionTable*) {
  hostContext = context;
  userCalls += 100;
}
void bindCatalogue() {
  ++userCalls;
}
void armStartDeadline() {
  ++userCalls;
}
void waitForStartDeadline() {
  ++userCalls;
}
void dispatchMessage(int32_t, uint32_t, int64_t, int32_t, int32_t, uint32_t, const uint8_t*) {
  ++userCalls;
}

void userBeforeStarted(void) {
  setStartDelay(300);
  startDelay = 1;
}
void userStarted(void) {
  outputPrintf("started gate=%d own=%d HS_CAN=%d calls=%d\n", getStartDelay(), startDelay,
               HS_CAN_Index, userCalls);
}
void userMessage(MessageRecord* message) {
  dispatchMessage(message->Network, message->Id, 0, 0, message->DataLength, message->Flags,
                  message->Data);
  outputPrintf("message id=%X calls=%d\n", message->Id, userCalls);
}
