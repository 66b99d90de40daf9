// A clock for tests: time stands still until someone sleeps, and each sleep moves it on by exactly
// the time asked for, so that waits are exact and independent of the machine's load.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/platform.h"

struct FakeClock {
  std::atomic<uint32_t> tick{0};
  std::atomic<uint32_t> sleepCalls{0};
  std::atomic<uint64_t> sleptMs{0};
  std::atomic<uint32_t> tickReads{0};
  std::atomic<uint32_t> wakeUps{0};
  // Runs at the start of every sleep, before the tick moves on; set while no thread sleeps.
  std::function<void(uint32_t milliseconds)> onSleep;
};

inline FakeClock fakeClock;

inline uint32_t fakeTickCount() {
  fakeClock.tickReads.fetch_add(1);
  return fakeClock.tick.load();
}

inline void fakeSleep(uint32_t milliseconds) {
  if (fakeClock.onSleep) fakeClock.onSleep(milliseconds);
  fakeClock.sleepCalls.fetch_add(1);
  fakeClock.sleptMs.fetch_add(milliseconds);
  fakeClock.tick.fetch_add(milliseconds);
}

// Sleeps take no real time, so there is never one to cut short; the calls are counted.
inline void fakeWakeSleepers() {
  fakeClock.wakeUps.fetch_add(1);
}

inline void useFakeClock(uint32_t startTick) {
  static const PlatformClock clock = {fakeTickCount, fakeSleep, fakeWakeSleepers};
  fakeClock.onSleep = nullptr;
  fakeClock.tick = startTick;
  fakeClock.sleepCalls = 0;
  fakeClock.sleptMs = 0;
  fakeClock.tickReads = 0;
  fakeClock.wakeUps = 0;
  platformSetClock(&clock);
}

inline void useSystemClock() {
  fakeClock.onSleep = nullptr;
  platformSetClock(nullptr);
}
