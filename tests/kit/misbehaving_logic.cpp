// User logic that breaks the kit's rules as the test asks: a main thread that stops sleeping, one
// that waits on the real clock, one that goes on after the stop, and a key handler that sleeps.
#include <chrono>
#include <thread>

#include "vexlo.h"

extern "C" {
// Set by the test before the host starts.
int misbehaviour = 0;
}

enum { kSpinsAfterASecond = 1, kWaitsOnTheRealClock = 2, kIgnoresTheStop = 3, kKeySleeps = 4 };

void userMain(void) {
  vexloSleep(1000);
  switch (misbehaviour) {
    case kSpinsAfterASecond:
      while (!vexloStopRequested()) {
      }
      return;
    case kWaitsOnTheRealClock:
      while (!vexloStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    case kIgnoresTheStop:
      for (;;) vexloSleep(100);
    default:
      while (!vexloStopRequested()) vexloSleep(100);
  }
}

void userKeyPress(uint16_t, int, int) {
  if (misbehaviour == kKeySleeps) vexloSleep(10);
}
