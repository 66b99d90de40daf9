/*
 * Forwards tick, sleep and wake calls through one replaceable table of function pointers, which
 * holds the system's functions until platformSetClock swaps it.
 */
#include "platform/platform.h"
#include "platform/system_clock.h"

namespace {
// Constant-initialised: the module sets up nothing at load time.
constexpr PlatformClock systemClock = {platformSystemTickCount, platformSystemSleep,
                                       platformSystemWakeSleepers};
PlatformClock activeClock = systemClock;
}  // namespace

uint32_t platformTickCount() {
  return activeClock.tickCount();
}

void platformSleep(uint32_t milliseconds) {
  activeClock.sleep(milliseconds);
}

void platformWakeSleepers() {
  activeClock.wakeSleepers();
}

void platformSetClock(const PlatformClock* clock) {
  // The table is copied, so the caller's struct need not outlive the call.
  activeClock = clock ? *clock : systemClock;
}
