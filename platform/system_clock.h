// The operating system's own clock, behind the substitutable one of platform.h.
#pragma once

#include <cstdint>

uint32_t systemTickCount();
void systemSleep(uint32_t milliseconds);
