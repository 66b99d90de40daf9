// User logic built twice: as it stands it includes only the public umbrella header and compiles;
// with VEXLO_REACH_INTERNAL_HEADER it also reaches for a header of the module's own, which must not
// be found, since user logic sees the public headers only. The two builds differ in that include
// alone, so the second cannot fail for another reason.
#include "vexlo.h"
#ifdef VEXLO_REACH_INTERNAL_HEADER
#include "host/host_services.h"
#endif

void userStarted(void) {
  outputPrintf("started\n");
}
