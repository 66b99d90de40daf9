/*
 * Builds the single host state on first use and derives steady log timestamps from it.
 */
#include "host_state.h"

HostState& hostState() {
  static HostState state;
  return state;
}

int64_t hostWallMicros() {
  auto elapsed = std::chrono::steady_clock::now() - hostState().start;
  return hostState().startWallMicros +
         std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}
