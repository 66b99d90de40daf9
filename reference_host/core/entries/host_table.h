// The table of services that the host lends the module at initialisation.
#pragma once

#include "vexlo/host_table.h"

// All 24 entries; a call of an unused one is a fault.
HostFunctionTable makeHostTable();
