/*
 * Defines the identifier-mask switch, initially off, and the call that turns it on.
 */
#include "host/id_mask.h"

namespace vexlo {
std::atomic<uint8_t> idMaskEnabled{0};
}  // namespace vexlo

void enableIdMask(void) {
  vexlo::idMaskEnabled.store(1, std::memory_order_relaxed);
}
