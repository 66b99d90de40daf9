// The module's user logic: the main thread sends the diagnostic response once a second with the
// lengths 10, 20, 10 and prints a line per cycle, until the host stops the measurement. Every
// other handler is the default, empty one.
#include "vexlo.h"

namespace {
void sendWithLength(TX_DTC_Resp_ABS_HS_CAN* message, int32_t dataLength) {
  message->DataLength = dataLength;
  message->Data[0] = 1;
  TX_DTC_Resp_ABS_HS_CAN_Transmit(message);
}
}  // namespace

void userMain(void) {
  // Zeroed once, so that data bytes the host's load does not write go out as 0, not as stack
  // garbage; every cycle then starts from a fresh load.
  TX_DTC_Resp_ABS_HS_CAN DTC_msg1 = {};
  // A stop ends the sleep under way, and nothing more goes out after it.
  while (!vexloStopRequested()) {
    TX_DTC_Resp_ABS_HS_CAN_Init(&DTC_msg1);
    sendWithLength(&DTC_msg1, 10);
    vexloSleep(1000);
    if (vexloStopRequested()) return;
    sendWithLength(&DTC_msg1, 20);
    outputPrintf("eeeee\n");
    vexloSleep(1000);
    if (vexloStopRequested()) return;
    sendWithLength(&DTC_msg1, 10);
    vexloSleep(1000);
  }
}
