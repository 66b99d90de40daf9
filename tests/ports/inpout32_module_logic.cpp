// A module whose started handler asks for the parallel-port library and says whether it came.
#include "vexlo.h"

void userStarted(void) {
  loadInpOut32();
  outputPrintf(inpOut32Module != nullptr ? "|loaded\n" : "|not loaded\n");
}
