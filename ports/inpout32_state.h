// The parallel-port library as the loader holds it. User logic sees it only through the typed
// functions of vexlo/ports.h; unit tests read and preset it here.
#pragma once

#include <atomic>
#include <cstdint>

namespace vexlo {

// Atomic words, so that a load on the user's thread and the unload at stop do not tear them.
extern std::atomic<void*> inpOut32Module;
extern std::atomic<void*> out32Entry;
extern std::atomic<void*> inp32Entry;
// Set once the exports are resolved; a library without this export is asked again each load.
extern std::atomic<void*> isInpOutDriverOpenEntry;
// 1 once the missing library has been reported; never cleared.
extern std::atomic<uint8_t> inpOut32MissingReported;

}  // namespace vexlo
