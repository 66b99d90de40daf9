#include "platform/platform.h"
#include "platform/system_clock.h"

namespace {
// Constant-initialised: the module sets up nothing at load time.
PlatformClock activeClock = {platformSystemTickCount, platformSystemSleep};
}  // namespace

uint32_t platformTickCount() {
  return activeClock.tickCount();
}

void platformSleep(uint32_t milliseconds) {
  activeClock.sleep(milliseconds);
}

void platformSetClock(const PlatformClock* clock) {
  activeClock = clock ? *clock : PlatformClock{platformSystemTickCount, platformSystemSleep};
}
