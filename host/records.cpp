#include "host/id_mask.h"

std::atomic<uint8_t> idMaskEnabled{0};

void enableIdMask(void) {
  idMaskEnabled.store(1, std::memory_order_relaxed);
}
