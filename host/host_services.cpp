/*
 * Stores its own copy of the table, with hostEntry18 nulled before the global is assigned.
 */
#include "host/host_services.h"

namespace vexlo {

HostContext hostContext;
HostFunctionTable hostServices;

void storeHostServices(HostContext context, const HostFunctionTable* table) {
  hostContext = context;
  HostFunctionTable stored = *table;
  stored.hostEntry18 = nullptr;
  hostServices = stored;
}

}  // namespace vexlo
