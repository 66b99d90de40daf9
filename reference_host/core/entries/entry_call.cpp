#include "core/entries/entry_call.h"

#include "core/entries/trace_text.h"

HostCore* entryCore(HostContext context, const char* entry) {
  if (HostCore* core = hostCoreOf(context)) return core;
  faultOfEveryCore(format("%s was called with HostContext %p, which is no host's", entry, context));
  return nullptr;
}

HostObject* addressedMessage(HostCore& core, const char* entry, int32_t messageKind,
                             uint32_t index) {
  HostObject* message = findMessage(core.db, messageKind, index);
  if (message == nullptr) {
    core.outputs.note(format("%s: no message of message kind %d has index %s", entry, messageKind,
                             describeIndex(core.db, index).c_str()));
  }
  return message;
}
