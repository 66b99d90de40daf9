// The start-delay gate in front of the entry points.
#pragma once

#include <atomic>
#include <cstdint>

#include "vexlo/start_delay.h"

namespace vexlo {

// Both are single 32-bit words shared between host threads; relaxed ordering is enough since
// nothing else is published through them.
extern std::atomic<int32_t> startDelay;
// Tick count until which events are dropped; 0 when no deadline is set.
extern std::atomic<uint32_t> startDeadline;

uint32_t readTickForGate();

// Wrap-safe: the deadline is pending only while it lies at most the longest delay ahead, so a
// wrapped counter never makes a wait outlast the delay and nothing is dropped once it has passed.
inline bool deadlinePending(uint32_t deadline, uint32_t tick) {
  return deadline != 0 && deadline - tick - 1u < static_cast<uint32_t>(VEXLO_START_DELAY_MAX_MS);
}

// Out of line, so that the open gate's path saves no registers for the tick read.
template <auto Deliver, class... Args>
[[gnu::noinline]] void deliverPastArmedGate(uint32_t deadline, Args... args) {
  if (deadlinePending(deadline, readTickForGate())) return;
  Deliver(args...);
}

// Calls Deliver with the arguments unless the gate drops the event. Costs one relaxed load and
// a compare while the gate is open.
template <auto Deliver, class... Args>
inline void deliverThroughGate(Args... args) {
  const uint32_t deadline = startDeadline.load(std::memory_order_relaxed);
  if (deadline != 0) return deliverPastArmedGate<Deliver>(deadline, args...);
  Deliver(args...);
}

void armStartDeadline();
// False when the host stopped the run while it waited: the run has nothing left to start.
bool waitForStartDeadline();

}  // namespace vexlo
