// The operating system's own clock, behind the substitutable one of platform.h.
#pragma once

#include <cstdint>

uint32_t platformSystemTickCount();
void platformSystemSleep(uint32_t milliseconds);
void platformSystemWakeSleepers();
