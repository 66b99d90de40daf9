#include <time.h>

#include <cerrno>

#include "platform/system_clock.h"

uint32_t platformSystemTickCount() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Wraps modulo 2^32 like the Windows tick counter.
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void platformSystemSleep(uint32_t milliseconds) {
  timespec remaining = {static_cast<time_t>(milliseconds / 1000),
                        static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
