// What every host entry shares: the HostContext check, the host's lock, the message that a call
// addresses, and one trace line per call, "entry(arguments) -> result: outcome".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "core/host_core.h"
#include "vexlo/abi.h"

// The core of `context`; null, after a fault told to every core alive, when it is none of theirs.
HostCore* entryCore(HostContext context, const char* entry);

// The message of that kind and index, or null with a note: the module addresses only what it
// bound. Called with the host's lock held.
HostObject* addressedMessage(HostCore& core, const char* entry, int32_t messageKind,
                             uint32_t index);

// Runs `body(core, outcome)` as entry `entry` under the host's lock and returns its result. With a
// foreign HostContext the body does not run and the entry returns 0. When tracing, `arguments()`
// is asked after the body, still under the lock; the body may set in `outcome` what the trace
// line shows after the result.
template <typename Arguments, typename Body>
int32_t runEntry(HostContext context, const char* entry, Arguments arguments, Body body) {
  HostCore* core = entryCore(context, entry);
  if (core == nullptr) return 0;
  std::string outcome;
  std::string line;
  int32_t result = 0;
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    result = body(*core, outcome);
    if (core->trace) {
      line = std::string(entry) + "(" + arguments(*core) + ") -> " + std::to_string(result) +
             (outcome.empty() ? "" : ": " + outcome);
    }
  }
  if (!line.empty()) core->outputs.trace(line);
  return result;
}

// runEntry for an entry that addresses a message: `body(core, message, outcome)` runs only when
// the message exists; otherwise the entry returns 0.
template <typename Arguments, typename Body>
int32_t runMessageEntry(HostContext context, const char* entry, int32_t messageKind, uint32_t index,
                        Arguments arguments, Body body) {
  return runEntry(context, entry, arguments, [&](HostCore& core, std::string& outcome) -> int32_t {
    HostObject* message = addressedMessage(core, entry, messageKind, index);
    return message != nullptr ? body(core, *message, outcome) : 0;
  });
}
