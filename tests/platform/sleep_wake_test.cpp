// The system clock's sleep: a wake-up ends the sleeps under way, and only those.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(SleepWakeTest, WakeEndsTheSleepsUnderWayAndNotTheOnesAfter) {
  platformSetClock(nullptr);
  std::atomic<int> asleep{0}, awake{0};
  std::atomic<long long> sleptMs[2] = {{-1}, {-1}};
  std::thread sleepers[2];
  for (int i = 0; i < 2; ++i) {
    sleepers[i] = std::thread([&, i] {
      const auto start = Clock::now();
      ++asleep;
      platformSleep(60000);
      sleptMs[i] = msSince(start);
      ++awake;
    });
  }
  while (asleep.load() < 2) std::this_thread::yield();
  // Again until both have woken: a thread slowed down by the machine may not have begun its
  // sleep by the first wake-up.
  const auto start = Clock::now();
  while (awake.load() < 2 && msSince(start) < 10000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    platformWakeSleepers();
  }
  for (std::thread& sleeper : sleepers) sleeper.join();
  for (const auto& slept : sleptMs) EXPECT_LT(slept.load(), 10000);  // a minute, had it not woken

  // Begun after the wake-up: its full time.
  const auto later = Clock::now();
  platformSleep(120);
  EXPECT_GE(msSince(later), 119);
}

}  // namespace
