#include "host/host_services.h"

#include <cstddef>

HostContext hostContext;
HostFunctionTable hostServices;

// The host fixes this layout; these hold it on every target.
#define VEXLO_ASSERT_ENTRY(field, slot) \
  static_assert(offsetof(HostFunctionTable, field) == (slot) * sizeof(void*), #field)
VEXLO_ASSERT_ENTRY(hostEntry00, 0);
VEXLO_ASSERT_ENTRY(hostValueAccess, 1);
VEXLO_ASSERT_ENTRY(hostTransmitMessage, 2);
VEXLO_ASSERT_ENTRY(hostPrint, 3);
VEXLO_ASSERT_ENTRY(hostCommand, 4);
VEXLO_ASSERT_ENTRY(hostEntry14, 5);
VEXLO_ASSERT_ENTRY(hostEntry18, 6);
VEXLO_ASSERT_ENTRY(hostObjectTransmit, 7);
VEXLO_ASSERT_ENTRY(hostFindObject, 8);
VEXLO_ASSERT_ENTRY(hostWindowPanel, 9);
VEXLO_ASSERT_ENTRY(hostObjectInit, 10);
VEXLO_ASSERT_ENTRY(hostEntry2C, 11);
VEXLO_ASSERT_ENTRY(hostEntry30, 12);
VEXLO_ASSERT_ENTRY(hostEntry34, 13);
VEXLO_ASSERT_ENTRY(hostEntry38, 14);
VEXLO_ASSERT_ENTRY(hostEntry3C, 15);
VEXLO_ASSERT_ENTRY(hostObjectRawValues, 16);
VEXLO_ASSERT_ENTRY(hostEntry44, 17);
VEXLO_ASSERT_ENTRY(hostObjectTransmitRaw, 18);
VEXLO_ASSERT_ENTRY(hostMessageName, 19);
VEXLO_ASSERT_ENTRY(hostPanelControl, 20);
VEXLO_ASSERT_ENTRY(hostObjectSetData, 21);
VEXLO_ASSERT_ENTRY(hostObjectEncode, 22);
VEXLO_ASSERT_ENTRY(hostObjectEncodeRaw, 23);
#undef VEXLO_ASSERT_ENTRY
static_assert(sizeof(HostFunctionTable) == 24 * sizeof(void*), "24 entries");
#if defined(_WIN32) && !defined(_WIN64)
static_assert(offsetof(HostFunctionTable, hostObjectEncodeRaw) == 0x5c, "32-bit layout");
static_assert(sizeof(HostFunctionTable) == 0x60, "32-bit layout");
#endif

void storeHostServices(HostContext context, const HostFunctionTable* table) {
  hostContext = context;
  HostFunctionTable stored = *table;
  stored.hostEntry18 = nullptr;
  hostServices = stored;
}
