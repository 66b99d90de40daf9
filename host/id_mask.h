// The module-wide identifier-mask switch, read by the event dispatch and by every object load.
#pragma once

#include <atomic>
#include <cstdint>

#include "vexlo/records.h"

namespace vexlo {

// Relaxed is enough: nothing else is published through the switch.
extern std::atomic<uint8_t> idMaskEnabled;

// With the mask switched on, an identifier flagged as extended keeps only bits 11 to 28.
inline uint32_t maskedId(uint32_t id, uint32_t flags) {
  if (idMaskEnabled.load(std::memory_order_relaxed) != 0 && (flags & VEXLO_FLAG_EXTENDED_ID) != 0) {
    return id & VEXLO_EXTENDED_ID_MASK;
  }
  return id;
}

}  // namespace vexlo
