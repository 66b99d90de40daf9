// What every host entry shares: the HostContext check, the host's lock, the message that a call
// addresses, and one trace line per call, "entry(arguments) -> result: outcome".
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "console/console.h"
#include "host_state.h"
#include "vexlo/abi.h"

// A call that the module must never make: counted (the exit status tells) and noted at once.
void hostFault(const std::string& what);

// True when `context` is the host's; otherwise a fault.
bool isHostContext(HostContext context, const char* entry);

// The message of that kind and index, or null with a note: the module addresses only what it
// bound. Called with the host's lock held.
HostObject* addressedMessage(const char* entry, int32_t messageKind, uint32_t index);

// Runs `body(outcome)` as entry `entry` under the host's lock and returns its result. With a
// foreign HostContext the body does not run and the entry returns 0. When tracing, `arguments()`
// is asked after the body, still under the lock; the body may set in `outcome` what the trace
// line shows after the result.
template <typename Arguments, typename Body>
int32_t runEntry(HostContext context, const char* entry, Arguments arguments, Body body) {
  if (!isHostContext(context, entry)) return 0;
  HostState& host = hostState();
  std::string outcome;
  std::string line;
  int32_t result = 0;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    result = body(outcome);
    if (host.trace) {
      line = std::string(entry) + "(" + arguments() + ") -> " + std::to_string(result) +
             (outcome.empty() ? "" : ": " + outcome);
    }
  }
  if (!line.empty()) consoleTrace(line);
  return result;
}

// runEntry for an entry that addresses a message: `body(message, outcome)` runs only when the
// message exists; otherwise the entry returns 0.
template <typename Arguments, typename Body>
int32_t runMessageEntry(HostContext context, const char* entry, int32_t messageKind, uint32_t index,
                        Arguments arguments, Body body) {
  return runEntry(context, entry, arguments, [&](std::string& outcome) -> int32_t {
    HostObject* message = addressedMessage(entry, messageKind, index);
    return message != nullptr ? body(*message, outcome) : 0;
  });
}
