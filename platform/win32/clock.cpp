#include <windows.h>

#include <atomic>

#include "platform/system_clock.h"

namespace {
// Counts the wake-ups; a sleep ends early once it differs from what it was when the sleep began.
std::atomic<uint32_t> wakeUps{0};
// How late a wake-up may end a sleep, besides the system timer's own resolution.
constexpr uint32_t kSliceMs = 10;
}  // namespace

uint32_t platformSystemTickCount() {
  return GetTickCount();
}

// Sleep() has only the resolution of the system timer (often 10-20 ms); callers poll with 1 ms.
// The end is measured against the performance counter, so that slicing adds no drift.
void platformSystemSleep(uint32_t milliseconds) {
  const uint32_t wakeUpsBefore = wakeUps.load(std::memory_order_acquire);
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  const LONGLONG end = now.QuadPart + frequency.QuadPart * milliseconds / 1000;
  for (;;) {
    const LONGLONG remaining = end - now.QuadPart;
    if (remaining <= 0) return;
    // Rounded up, so that the last slice does not end a fraction of a millisecond short.
    const LONGLONG remainingMs = (remaining * 1000 + frequency.QuadPart - 1) / frequency.QuadPart;
    Sleep(remainingMs < kSliceMs ? static_cast<DWORD>(remainingMs) : kSliceMs);
    if (wakeUps.load(std::memory_order_acquire) != wakeUpsBefore) return;
    QueryPerformanceCounter(&now);
  }
}

void platformSystemWakeSleepers() {
  wakeUps.fetch_add(1, std::memory_order_acq_rel);
}
