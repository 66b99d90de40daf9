#include "database/value_accessors.h"

#include "host/host_services.h"

namespace vexlo {

// The host may leave the buffer unwritten. The buffers start at
// zero so that such a call returns 0 (0.0) instead of indeterminate stack content.
int32_t jobGetInt(VexloValueAccessCode code, ObjectIndex index) {
  int32_t nValue = 0;
  hostServices.hostValueAccess(hostContext, code, hostIndexOf(index), &nValue);
  return nValue;
}

double jobGetDouble(VexloValueAccessCode code, ObjectIndex index) {
  double dValue = 0.0;
  hostServices.hostValueAccess(hostContext, code, hostIndexOf(index), &dValue);
  return dValue;
}

int32_t requestWithoutBuffer(VexloValueAccessCode code, ObjectIndex index) {
  return hostServices.hostValueAccess(hostContext, code, hostIndexOf(index), nullptr);
}

int32_t requestWithPointer(VexloValueAccessCode code, ObjectIndex index, void* pointer) {
  return hostServices.hostValueAccess(hostContext, code, hostIndexOf(index), pointer);
}

}  // namespace vexlo
