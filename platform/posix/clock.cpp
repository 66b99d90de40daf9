#include <time.h>

#include <atomic>
#include <cerrno>

#include "platform/system_clock.h"

namespace {
// Counts the wake-ups; a sleep ends early once it differs from what it was when the sleep began.
std::atomic<uint32_t> wakeUps{0};
// How late a wake-up may end a sleep; the sleep's end is absolute, so slicing adds no drift.
constexpr long kSliceNs = 10 * 1000000L;
constexpr long kSecondNs = 1000000000L;

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

timespec plusNs(timespec time, long ns) {
  time.tv_sec += ns / kSecondNs;
  time.tv_nsec += ns % kSecondNs;
  if (time.tv_nsec >= kSecondNs) {
    time.tv_nsec -= kSecondNs;
    ++time.tv_sec;
  }
  return time;
}
}  // namespace

uint32_t platformSystemTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Wraps modulo 2^32 like the Windows tick counter.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void platformSystemSleep(uint32_t milliseconds) {
  const uint32_t wakeUpsBefore = wakeUps.load(std::memory_order_acquire);
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec end = now;
  end.tv_sec += static_cast<time_t>(milliseconds / 1000);
  end = plusNs(end, static_cast<long>(milliseconds % 1000) * 1000000L);
  while (before(now, end)) {
    timespec sliceEnd = plusNs(now, kSliceNs);
    if (before(end, sliceEnd)) sliceEnd = end;
    const int result = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &sliceEnd, nullptr);
    if (result != 0 && result != EINTR) return;
    if (wakeUps.load(std::memory_order_acquire) != wakeUpsBefore) return;
    clock_gettime(CLOCK_MONOTONIC, &now);
  }
}

void platformSystemWakeSleepers() {
  wakeUps.fetch_add(1, std::memory_order_acq_rel);
}
