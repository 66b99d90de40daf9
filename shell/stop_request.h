// The host's stop, as user logic sees it through vexloStopRequested.
#pragma once

#include <atomic>
#include <cstdint>

namespace vexlo {

extern std::atomic<bool> stopRequested;
// Counts the stops, so that a wait can tell one that came while it waited.
extern std::atomic<uint32_t> stopCount;

// Raises the request and ends the sleeps under way, the start-delay wait's among them.
void requestStop();
void clearStopRequest();

}  // namespace vexlo
