// The entry points as the host calls them: through a pointer, with the module built apart.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/floors.h"
#include "shell/start_gate.h"
#include "vexlo/entry_points.h"
#include "vexlo/records.h"
#include "vexlo/start_delay.h"

namespace {

using EveryMessageFn = void(VEXLO_CALL*)(int32_t, uint32_t, int64_t, int32_t, int32_t, uint32_t,
                                         const uint8_t*);
using ProcessMsFn = void(VEXLO_CALL*)(int32_t);

// Volatile pointers are loaded afresh for each call, so the compiler can neither inline the target
// nor turn the call into a direct one. Module and floor pay the same price for this.
EveryMessageFn volatile everyMessage = KPXVexloExtensionEveryMessage;
EveryMessageFn volatile shortMessageFloor = floorShortMessage;
EveryMessageFn volatile longMessageFloor = floorLongMessage;
ProcessMsFn volatile processMs = KPXVexloExtensionProcessMs;
ProcessMsFn volatile processMsFloor = floorProcessMs;

// One buffer of the greatest length serves all sizes; the shorter messages use its first bytes.
alignas(64) uint8_t hostData[VEXLO_LONG_DATA_SIZE];

void fillHostData() {
  // The cast keeps the low byte: index 1 gives 8, and index 37 gives 260, stored as 4.
  for (int i = 0; i < VEXLO_LONG_DATA_SIZE; ++i) hostData[i] = static_cast<uint8_t>(i * 7 + 1);
}

// The entry is taken by reference to the volatile pointer. Passed by value, it would be loaded
// once and the compiler could treat the calls as calls to a known target.
void sendMessages(benchmark::State& state, EveryMessageFn volatile& entry, int32_t length) {
  fillHostData();
  int64_t hostValue64 = 0;
  for (auto _ : state) {
    entry(1, 0x123, ++hostValue64, 5, length, 0, hostData);
  }
}

void BM_EveryMessage8(benchmark::State& state) {
  sendMessages(state, everyMessage, 8);
}
void BM_EveryMessage8_Floor(benchmark::State& state) {
  sendMessages(state, shortMessageFloor, 8);
}
void BM_EveryMessage64(benchmark::State& state) {
  sendMessages(state, everyMessage, 64);
}
// Held against the long floor, which fills a short and a long record and calls both handlers.
void BM_EveryMessage64_Floor(benchmark::State& state) {
  sendMessages(state, longMessageFloor, 64);
}
void BM_EveryMessage4096(benchmark::State& state) {
  sendMessages(state, everyMessage, VEXLO_LONG_DATA_SIZE);
}
void BM_EveryMessage4096_Floor(benchmark::State& state) {
  sendMessages(state, longMessageFloor, VEXLO_LONG_DATA_SIZE);
}

void callProcessMs(benchmark::State& state, ProcessMsFn volatile& entry) {
  int32_t value = 0;
  for (auto _ : state) {
    entry(++value);
  }
}

void BM_GateOpen(benchmark::State& state) {
  callProcessMs(state, processMs);
}
void BM_GateOpen_Floor(benchmark::State& state) {
  // Set here rather than assumed, so that the result does not depend on which benchmark ran
  // before.
  floorDeadline.store(0, std::memory_order_relaxed);
  callProcessMs(state, processMsFloor);
}

// Armed with the longest delay, so that the deadline stays pending while this runs; opened
// again afterwards, as a completed wait would.
void BM_GateArmed(benchmark::State& state) {
  setStartDelay(VEXLO_START_DELAY_MAX_MS);
  KPXVexloExtensionBeforeStarted();
  callProcessMs(state, processMs);
  // The configured delay and the pending deadline are separate state. Both are reset, or later
  // ProcessMs calls could still be dropped.
  setStartDelay(0);
  vexlo::startDeadline.store(0, std::memory_order_relaxed);
}
void BM_GateArmed_Floor(benchmark::State& state) {
  // Any non-zero value will do, since floorProcessMs only compares with 0; the 1 is not a time.
  floorDeadline.store(1, std::memory_order_relaxed);
  callProcessMs(state, processMsFloor);
  floorDeadline.store(0, std::memory_order_relaxed);
}

}  // namespace

BENCHMARK(BM_EveryMessage8);
BENCHMARK(BM_EveryMessage8_Floor);
BENCHMARK(BM_EveryMessage64);
BENCHMARK(BM_EveryMessage64_Floor);
BENCHMARK(BM_EveryMessage4096);
BENCHMARK(BM_EveryMessage4096_Floor);
BENCHMARK(BM_GateOpen);
BENCHMARK(BM_GateOpen_Floor);
BENCHMARK(BM_GateArmed);
BENCHMARK(BM_GateArmed_Floor);
