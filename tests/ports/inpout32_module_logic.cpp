// A module whose started handler asks for the parallel-port library and says whether it came.
#include "vexlo.h"

void userBeforeStarted(void) {}
void userStarted(void) {
  loadInpOut32();
  outputPrintf(inpOut32Module != nullptr ? "|loaded\n" : "|not loaded\n");
}
void userMain(void) {}
void userStopped(void) {}
void userKeyPress(uint16_t, int, int) {}
void userErrorFrame(int32_t, int32_t, int32_t, int32_t) {}
void userErrorState(int32_t, int32_t, int32_t, int32_t) {}
void userProcessMs(int32_t) {}
void userProcessGUI(void) {}
void userMessage(MessageRecord*) {}
void userLongMessage(LongMessageRecord*) {}
