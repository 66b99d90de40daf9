// A host that returns at once from every entry, so that a benchmark measures the module's side
// of each call. It can hand a scripted text to reads and time the object transmissions.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "vexlo/host_table.h"

// The table the host lends; filled by installBenchHost.
extern HostFunctionTable benchHostTable;

// Fills benchHostTable and initialises the module through KPXVexloExtensionInit.
void installBenchHost();

// The text that VEXLO_VALUE_GET_TEXT copies into the module's area (terminated, at most 1023
// units); the caller keeps it alive.
void setBenchHostText(const VexloWChar* text, int units);

// Object transmissions (the physical-value entry) are timed into this log while it is set.
struct TransmitLog {
  static constexpr int kCapacity = 64;
  std::chrono::steady_clock::time_point at[kCapacity];
  int32_t dataLength[kCapacity];
  std::atomic<int> count{0};
};
void setBenchTransmitLog(TransmitLog* log);
