#include "core/entries/entry_call.h"

#include "core/entries/trace_text.h"
#include "vexlo/host_table.h"

HostCore* entryCore(HostContext context, const char* entry) {
  if (HostCore* core = hostCoreOf(context)) return core;
  faultOfEveryCore(format("%s was called with HostContext %p, which is no host's", entry, context));
  return nullptr;
}

namespace {
// An index below every kind's base is no host index: the module could not bind the object, whose
// variable kept its catalogue position, and the binding calls name what stands there.
std::string describeAddressed(HostCore& core, int32_t messageKind, uint32_t index) {
  int kind = objectKindOfMessageKind(messageKind);
  const BoundObject* bound = nullptr;
  if (kind >= 0 && index < hostIndexBase(VEXLO_OBJECT_NETWORK)) bound = boundAt(core, kind, index);
  if (bound != nullptr && !bound->found) {
    return bound->name + ", which the module could not bind: the project lacks it (its index is " +
           "still its catalogue position, " + std::to_string(index) + ")";
  }
  return format("no message of message kind %d has index %s", messageKind,
                describeIndex(core.db, index).c_str());
}
}  // namespace

HostObject* addressedMessage(HostCore& core, const char* entry, int32_t messageKind,
                             uint32_t index) {
  HostObject* message = findMessage(core.db, messageKind, index);
  if (message == nullptr) {
    noteOnce(core, std::string(entry) + ": " + describeAddressed(core, messageKind, index));
  }
  return message;
}
