/*
 * Backs runEntry and runMessageEntry with the context check, the message lookup and the fault
 * count, all of them working on the one shared hostState().
 */
#include "entries/entry_call.h"

#include "entries/trace_text.h"

void hostFault(const std::string& what) {
  hostState().faults++;
  consoleNote("fault: " + what);
}

bool isHostContext(HostContext context, const char* entry) {
  // Only the address is compared; the context itself is not dereferenced.
  if (context == &hostState()) return true;
  hostFault(format("%s was called with HostContext %p, not the host's %p", entry, context,
                   static_cast<void*>(&hostState())));
  return false;
}

HostObject* addressedMessage(const char* entry, int32_t messageKind, uint32_t index) {
  HostObject* message = findMessage(hostState().db, messageKind, index);
  if (message == nullptr) {
    consoleNote(format("%s: no message of message kind %d has index %s", entry, messageKind,
                       describeIndex(index).c_str()));
  }
  return message;
}
