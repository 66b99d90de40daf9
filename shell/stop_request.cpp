/*
 * Records a stop as a clearable flag and a running count, then wakes sleepers.
 */
#include "shell/stop_request.h"

#include "platform/platform.h"
#include "vexlo/timing.h"

namespace vexlo {

std::atomic<bool> stopRequested{false};
std::atomic<uint32_t> stopCount{0};

void requestStop() {
  stopRequested.store(true, std::memory_order_release);
  stopCount.fetch_add(1, std::memory_order_acq_rel);
  // Last, so that a woken sleeper finds both already changed.
  platformWakeSleepers();
}

void clearStopRequest() {
  stopRequested.store(false, std::memory_order_release);
}

}  // namespace vexlo

int vexloStopRequested(void) {
  return vexlo::stopRequested.load(std::memory_order_acquire) ? 1 : 0;
}
