// The entries of the host's table that the module may call, one per VEXLO_HOST_ENTRIES slot. Each
// finds its core through the HostContext, serves the call from the project under the core's lock,
// and traces it.
#pragma once

#include <type_traits>

#include "vexlo/host_table.h"

namespace host_entries {
#define VEXLO_DECLARE_HOST_ENTRY(slot, member, Stem) std::remove_pointer_t<Host##Stem##Fn> member;
VEXLO_HOST_ENTRIES(VEXLO_DECLARE_HOST_ENTRY)
#undef VEXLO_DECLARE_HOST_ENTRY
}  // namespace host_entries
