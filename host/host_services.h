// The host's context and service entries as stored by initialisation. Written once by
// KPXVexloExtensionInit on the host's thread before any other entry point can reach a service;
// read without locks afterwards.
#pragma once

#include "vexlo/host_table.h"

namespace vexlo {

extern HostContext hostContext;
// Every entry but hostEntry18, which is never stored.
extern HostFunctionTable hostServices;

void storeHostServices(HostContext context, const HostFunctionTable* table);

// The index that host entries receive for an object: the variable's low 16 bits, zero-extended.
inline uint32_t hostIndexOf(ObjectIndex variable) {
  return static_cast<uint16_t>(static_cast<uint32_t>(variable));
}

}  // namespace vexlo
