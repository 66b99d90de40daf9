#include "isotp/diagnostic_ids.h"

namespace {
const uint32_t kFirstRequestId = 0x7E0;
const uint32_t kFirstResponseId = 0x7E8;
const uint32_t kPairs = 8;
}  // namespace

bool isDiagnosticId(uint32_t id, bool extended) {
  return !extended && id >= kFirstRequestId && id < kFirstResponseId + kPairs;
}

bool flowControlIdOf(uint32_t id, bool extended, uint32_t& partner) {
  if (!isDiagnosticId(id, extended)) return false;
  partner = id < kFirstResponseId ? id + kPairs : id - kPairs;
  return true;
}
