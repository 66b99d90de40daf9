#include <windows.h>

#include "platform/system_clock.h"

uint32_t platformSystemTickCount() {
  return GetTickCount();
}

// Sleep() has only the resolution of the system timer (often 10-20 ms); callers poll with 1 ms.
void platformSystemSleep(uint32_t milliseconds) {
  Sleep(milliseconds);
}
