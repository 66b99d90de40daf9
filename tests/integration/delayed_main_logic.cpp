// User logic of a test module, built beside the module's own main-thread loop: a start delay of
// 500 ms asked for in before-started.
#include "vexlo.h"

void userBeforeStarted(void) {
  setStartDelay(500);
}
