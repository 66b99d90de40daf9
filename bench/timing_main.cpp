// The real clock: how long after its deadline KPXVexloExtensionStarted returns, and how far the
// main loop's three-second cycle drifts. Options: --waits=N (200), --cycles=N (10, 0 skips the
// main loop, which takes three seconds per cycle).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bench_host.h"
#include "shell/start_gate.h"
#include "vexlo/entry_points.h"
#include "vexlo/start_delay.h"

namespace {

using Clock = std::chrono::steady_clock;

// The module's tick counter is CLOCK_MONOTONIC in whole milliseconds, as is steady_clock here.
int64_t monotonicNanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before the multiplication, which would overflow a 32-bit time_t.
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const size_t rank = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(rank, values.size() - 1)];
}

void measureOvershoot(int waits) {
  std::vector<double> overshootMs;
  overshootMs.reserve(static_cast<size_t>(waits));
  for (int i = 0; i < waits; ++i) {
    // 7 and 16 share no factor, so 16 successive waits use each delay once: 5, 12, 19, 10 and so
    // on.
    const int32_t delay = 5 + (i * 7) % 16;  // 5 to 20 ms
    setStartDelay(delay);
    const int64_t armedAtNs = monotonicNanoseconds();
    KPXVexloExtensionBeforeStarted();
    const uint32_t deadline = vexlo::startDeadline.load(std::memory_order_relaxed);
    // The deadline tick as a full count of milliseconds on the same clock.
    const int64_t armedAtMs = armedAtNs / 1000000;
    // The signed 32-bit difference survives a wrap of the tick counter. Armed at 4294967290 with a
    // delay of 12, the deadline tick is 6; the difference is still 12 and the full deadline
    // 4294967302.
    const int64_t deadlineMs =
        armedAtMs + static_cast<int32_t>(deadline - static_cast<uint32_t>(armedAtMs));
    KPXVexloExtensionStarted();
    const int64_t returnedNs = monotonicNanoseconds();
    // A negative value would mean a return before the deadline, which the printed minimum would
    // show.
    overshootMs.push_back(static_cast<double>(returnedNs - deadlineMs * 1000000) / 1e6);
  }
  setStartDelay(0);
  std::printf("start-delay wait, %d waits of 5 to 20 ms, return after the deadline:\n", waits);
  std::printf("  p50 %.3f ms  p99 %.3f ms  max %.3f ms  min %.3f ms  (target p99 < 3 ms: %s)\n",
              percentile(overshootMs, 0.5), percentile(overshootMs, 0.99),
              percentile(overshootMs, 1.0), percentile(overshootMs, 0.0),
              percentile(overshootMs, 0.99) < 3.0 ? "met" : "MISSED");
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void measureMainLoop(int cycles) {
  // Static, because the detached loop still runs, and may still log, after this function has
  // returned.
  static TransmitLog log;
  // The extra transmission closes the last cycle: 10 cycles need 31 entries, the last at index 30.
  const int needed = 3 * cycles + 1;
  if (needed > TransmitLog::kCapacity) {
    std::printf("at most %d cycles\n", (TransmitLog::kCapacity - 1) / 3);
    return;
  }
  // Set before the thread starts, so that the first transmission is logged too.
  setBenchTransmitLog(&log);
  // The loop never returns; the program ends around it.
  std::thread([] { KPXVexloExtensionMain(0); }).detach();
  // Polling every 50 ms only delays the report; the periods come from the logged times.
  while (log.count.load(std::memory_order_acquire) < needed) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("main loop, %d cycles of 3 transmissions (lengths", cycles);
  for (int i = 0; i < 3; ++i) std::printf(" %d", log.dataLength[i]);
  std::printf("):\n");
  // Starting at 0, it is raised only by cycles longer than 3000 ms; shorter ones show in their own
  // line.
  double worst = 0;
  for (int c = 0; c < cycles; ++c) {
    // From the first transmission of a cycle to the first of the next: cycle index 1 spans entries
    // 3 and 6.
    const double period = millisecondsBetween(log.at[3 * c], log.at[3 * c + 3]);
    worst = std::max(worst, period - 3000.0);
    std::printf("  cycle %2d: %.3f ms (drift %+.3f ms)\n", c + 1, period, period - 3000.0);
  }
  const double total = millisecondsBetween(log.at[0], log.at[3 * cycles]);
  std::printf("  total %.3f ms over %d cycles: drift %+.3f ms per cycle, worst cycle %+.3f ms\n",
              total, cycles, (total - 3000.0 * cycles) / cycles, worst);
}

// The first match wins, and the name must be followed directly by '=', so a bare "--waits" is
// ignored. Text that is not a number gives 0, which makes main skip that measurement.
int optionValue(int argc, char** argv, const char* name, int fallback) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
      return std::atoi(argv[i] + length + 1);
    }
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  installBenchHost();
  const int waits = optionValue(argc, argv, "--waits", 200);
  const int cycles = optionValue(argc, argv, "--cycles", 10);
  if (waits > 0) measureOvershoot(waits);
  std::fflush(stdout);
  if (cycles > 0) measureMainLoop(cycles);
  // _Exit runs no destructors and need not flush stdio, so the results are pushed out first.
  std::fflush(stdout);
  // The main loop's thread is still running.
  std::_Exit(0);
}
