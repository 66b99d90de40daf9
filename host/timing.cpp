/*
 * Forwards tick count and sleep requests unchanged to the platform layer.
 */
#include "platform/platform.h"
#include "vexlo/timing.h"

uint32_t vexloTickCount(void) { return platformTickCount(); }

void vexloSleep(uint32_t milliseconds) { platformSleep(milliseconds); }
