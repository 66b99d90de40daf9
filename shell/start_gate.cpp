#include "shell/start_gate.h"

#include <cstdint>

#include "host/message_texts.h"
#include "platform/platform.h"
#include "shell/stop_request.h"
#include "vexlo/output.h"

namespace vexlo {

std::atomic<int32_t> startDelay{0};
std::atomic<uint32_t> startDeadline{0};

uint32_t readTickForGate() {
  return platformTickCount();
}

void armStartDeadline() {
  const int32_t delay = startDelay.load(std::memory_order_relaxed);
  if (delay == 0) return;
  uint32_t deadline = platformTickCount() + static_cast<uint32_t>(delay);
  // 0 means "no deadline", so a deadline that lands on it moves one millisecond earlier: later
  // would make the wait outlast the delay, and for the longest delay put the deadline outside
  // the window in which it counts as pending.
  if (deadline == 0) deadline = UINT32_MAX;
  startDeadline.store(deadline, std::memory_order_relaxed);
}

bool waitForStartDeadline() {
  if (startDelay.load(std::memory_order_relaxed) == 0) return true;
  // Like a sleep, the wait ends early for a stop that comes while it waits, not for an earlier one.
  const uint32_t stopsBefore = stopCount.load(std::memory_order_acquire);
  while (deadlinePending(startDeadline.load(std::memory_order_relaxed), platformTickCount())) {
    if (stopCount.load(std::memory_order_acquire) != stopsBefore) break;
    platformSleep(1);
  }
  startDeadline.store(0, std::memory_order_relaxed);
  return stopCount.load(std::memory_order_acquire) == stopsBefore;
}

}  // namespace vexlo

using vexlo::startDelay;

void setStartDelay(int32_t delayMs) {
  if (delayMs < 0 || delayMs > VEXLO_START_DELAY_MAX_MS) {
    outputPrintf(VEXLO_TEXT_INVALID_START_DELAY, delayMs);
    delayMs = 0;
  }
  startDelay.store(delayMs, std::memory_order_relaxed);
}

int32_t getStartDelay(void) {
  return startDelay.load(std::memory_order_relaxed);
}
