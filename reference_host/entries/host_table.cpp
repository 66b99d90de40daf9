/*
 * Builds the table of functions through which the module calls the host. Slots that the module may
 * call get the entries declared in host_entries.h; each remaining slot gets its own instance of a
 * template that reports a fault. A stray call is therefore counted and named by its offset, and
 * returns 0.
 */
#include "entries/host_table.h"

#include "entries/entry_call.h"
#include "entries/host_entries.h"
#include "entries/trace_text.h"

namespace {
// Every entry that the module must never call gets its own function, so the report names it.
template <int kOffset>
int32_t VEXLO_CALL unusedEntry(HostContext) {
  // kOffset is compiled into each instance, so it has to equal the offset in the slot's name.
  hostFault(format("the module called the table entry at offset 0x%02x, which it must never call",
                   kOffset));
  return 0;
}
}  // namespace

HostFunctionTable makeHostTable() {
  HostFunctionTable table;
  // Only the unused slots need a cast. The others are assigned directly, so the compiler checks
  // their signatures against the table.
  table.hostEntry00 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x00>);
  table.hostValueAccess = hostValueAccess;
  table.hostTransmitMessage = hostTransmitMessage;
  table.hostPrint = hostPrint;
  table.hostCommand = hostCommand;
  table.hostEntry14 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x14>);
  table.hostEntry18 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x18>);
  table.hostObjectTransmit = hostObjectTransmit;
  table.hostFindObject = hostFindObject;
  table.hostWindowPanel = hostWindowPanel;
  table.hostObjectInit = hostObjectInit;
  table.hostEntry2C = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x2c>);
  table.hostEntry30 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x30>);
  table.hostEntry34 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x34>);
  table.hostEntry38 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x38>);
  table.hostEntry3C = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x3c>);
  table.hostObjectRawValues = hostObjectRawValues;
  table.hostEntry44 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x44>);
  table.hostObjectTransmitRaw = hostObjectTransmitRaw;
  table.hostMessageName = hostMessageName;
  table.hostPanelControl = hostPanelControl;
  table.hostObjectSetData = hostObjectSetData;
  table.hostObjectEncode = hostObjectEncode;
  table.hostObjectEncodeRaw = hostObjectEncodeRaw;
  return table;
}
