/* Time for user logic, through the same clock as the start-delay gate. */
#ifndef VEXLO_TIMING_H
#define VEXLO_TIMING_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* Milliseconds since the machine started, wrapping every 2^32 ms. */
uint32_t vexloTickCount(void);
void vexloSleep(uint32_t milliseconds);

VEXLO_EXTERN_C_END

#endif
