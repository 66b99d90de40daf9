/* The start-delay gate: for this many milliseconds after each before-started call the module
 * drops the host's events and holds back the started and main calls. */
#ifndef VEXLO_START_DELAY_H
#define VEXLO_START_DELAY_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

enum { VEXLO_START_DELAY_MAX_MS = 99999 };

/* Outside 0..99999 the value is reported and 0 is stored. An armed deadline is not changed. */
void setStartDelay(int32_t delayMs);
int32_t getStartDelay(void);

VEXLO_EXTERN_C_END

#endif
