// A module whose started handler asks for the parallel-port library and says whether it came.
#include "vexlo.h"

void userStarted(void) {
  loadInpOut32();
  outputPrintf(isInpOut32Loaded() ? "|loaded\n" : "|not loaded\n");
}
