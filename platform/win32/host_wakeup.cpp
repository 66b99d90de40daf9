#include "platform/host_wakeup.h"

#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

#include <string>

namespace {
HANDLE eventOf(const PlatformWakeup& wakeup) {
  return reinterpret_cast<HANDLE>(wakeup.handles[0]);
}
}  // namespace

bool platformWakeupOpen(PlatformWakeup& wakeup, std::string& error) {
  // Waits end on the system's timer tick, 15.6 ms unless asked for finer: the loop sleeps until
  // its 10 ms ticks.
  timeBeginPeriod(1);
  // Auto-reset: a wait that returns takes the wake-up with it.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) {
    error = "cannot make an event (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  wakeup.handles[0] = reinterpret_cast<intptr_t>(event);
  return true;
}

void platformWakeupArm(PlatformWakeup& wakeup) {
  wakeup.armed.store(true);
}

void platformWakeupSignal(PlatformWakeup& wakeup) {
  if (!wakeup.armed.load() || !wakeup.armed.exchange(false)) return;
  SetEvent(eventOf(wakeup));
}

void platformWakeupDisarm(PlatformWakeup& wakeup) {
  wakeup.armed.store(false);
}

void platformWakeupWait(PlatformWakeup& wakeup, int64_t timeoutMicros) {
  if (timeoutMicros < 0) timeoutMicros = 0;
  // Whole milliseconds, rounded up so that a timer is never looked at before it is due.
  DWORD milliseconds = static_cast<DWORD>((timeoutMicros + 999) / 1000);
  if (wakeup.armed.load()) {
    WaitForSingleObject(eventOf(wakeup), milliseconds);
  } else {
    WaitForSingleObject(eventOf(wakeup), 0);
  }
  wakeup.armed.store(false);
}
