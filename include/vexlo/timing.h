/* Time for user logic, through the same clock as the start-delay gate. */
#ifndef VEXLO_TIMING_H
#define VEXLO_TIMING_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* Milliseconds since the machine started, wrapping every 2^32 ms. */
uint32_t vexloTickCount(void);
/* Sleeps the given time, or less when the host stops the measurement meanwhile. A sleep begun
 * after the stop runs its full time, so a loop that does not look at the stop does not spin. */
void vexloSleep(uint32_t milliseconds);
/* 1 from the host's stop until the next run begins (its before-started call), else 0. A main
 * thread loop ends once it reads 1, so that the host can stop and unload the module. */
int vexloStopRequested(void);

VEXLO_EXTERN_C_END

#endif
