/*
 * Fills the module's function table from two slot lists: served slots get their function from
 * host_entries, the others an instance of one template that reports a fault and returns 0.
 */
#include "core/entries/host_table.h"

#include "core/entries/entry_call.h"
#include "core/entries/host_entries.h"
#include "core/entries/trace_text.h"

namespace {
// Every entry that the module must never call gets its own function, so the report names it.
template <int kSlot>
int32_t VEXLO_CALL unusedEntry(HostContext context) {
  // Slots are 4 bytes wide, so slot 3 is reported as offset 0x0c.
  std::string what = format(
      "the module called the table entry at offset 0x%02x, which it must never call", kSlot * 4);
  if (HostCore* core = hostCoreOf(context)) {
    hostFault(*core, what);
  } else {
    faultOfEveryCore(what);
  }
  return 0;
}
}  // namespace

HostFunctionTable makeHostTable() {
  // The table starts without values, so the two lists together must cover its members.
  HostFunctionTable table;
#define VEXLO_FILL_HOST_ENTRY(slot, member, Stem) table.member = host_entries::member;
  VEXLO_HOST_ENTRIES(VEXLO_FILL_HOST_ENTRY)
#undef VEXLO_FILL_HOST_ENTRY
#define VEXLO_FILL_UNUSED_ENTRY(slot, member) \
  table.member = reinterpret_cast<HostUnusedEntry>(&unusedEntry<slot>);
  VEXLO_HOST_UNUSED_ENTRIES(VEXLO_FILL_UNUSED_ENTRY)
#undef VEXLO_FILL_UNUSED_ENTRY
  return table;
}
