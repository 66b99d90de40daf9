// The value-access accessors of diagnostic jobs and networks, written once.
// Each generated accessor is a one-line call into one of these with its code and its object's
// ObjectIndex variable, read at the call.
#pragma once

#include <cstdint>

#include "vexlo/abi.h"
#include "vexlo/value_access.h"

namespace vexlo {

// Codes 36 to 39 and 41 to 43: the integer that the host writes into the buffer.
int32_t jobGetInt(VexloValueAccessCode code, ObjectIndex index);
// Code 40: the double that the host writes into the buffer.
double jobGetDouble(VexloValueAccessCode code, ObjectIndex index);
// Codes 44 to 46, and the network's code 16: null buffer, the service's result.
int32_t requestWithoutBuffer(VexloValueAccessCode code, ObjectIndex index);
// The network's code 21: the caller's pointer passed through unchanged, the service's result.
int32_t requestWithPointer(VexloValueAccessCode code, ObjectIndex index, void* pointer);

}  // namespace vexlo
