/*
 * Decides whether an identifier carries diagnostic messages and which identifier sends its flow
 * control. One declared identifier is enough to replace the default range entirely.
 */
#include "isotp/diagnostic_ids.h"

namespace {
const uint32_t kFirstRequestId = 0x7E0;
const uint32_t kFirstResponseId = 0x7E8;
const uint32_t kPairs = 8;

const DiagnosticId* declaredId(const DiagnosticIds& ids, uint32_t id, bool extended) {
  for (const DiagnosticId& declared : ids.declared) {
    if (declared.id == id && declared.extended == extended) return &declared;
  }
  return nullptr;
}
}  // namespace

bool isDiagnosticId(const DiagnosticIds& ids, uint32_t id, bool extended) {
  if (!ids.declared.empty()) return declaredId(ids, id, extended) != nullptr;
  return !extended && id >= kFirstRequestId && id < kFirstResponseId + kPairs;
}

bool flowControlIdOf(const DiagnosticIds& ids, uint32_t id, bool extended, uint32_t& partner) {
  if (!ids.declared.empty()) {
    const DiagnosticId* declared = declaredId(ids, id, extended);
    // On false, `partner` keeps the caller's value.
    if (declared == nullptr || !declared->hasPartner) return false;
    partner = declared->partner;
    return true;
  }
  if (!isDiagnosticId(ids, id, extended)) return false;
  // Requests go up by 8 and responses down: 0x7E3 gives 0x7EB, and 0x7EB gives 0x7E3.
  partner = id < kFirstResponseId ? id + kPairs : id - kPairs;
  return true;
}
