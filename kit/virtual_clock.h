// The clock that only the test moves: the module's tick counter and every sleep through the clock
// seam follow it. The threads that the kit starts run one at a time: each runs until it sleeps
// again, and the test's thread waits meanwhile, so that a run is the same every time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexlo_kit {

struct VirtualClock;

struct KitThread {
  std::string name;
  VirtualClock* clock = nullptr;
  enum State { Sleeping, Running, Returned } state = Sleeping;
  uint64_t wakeAt = 0;
  bool go = false;       // set by the scheduler to let the thread run
  uint64_t parks = 0;    // counts the times the thread gave control back
  uint64_t lastRan = 0;  // virtual time at which it last began to run
  std::thread thread;
};

struct VirtualClock {
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<uint64_t> nowMs{0};
  uint32_t startTick = 0;
  uint32_t wallLimitMs = 5000;
  std::thread::id driver;
  std::vector<std::unique_ptr<KitThread>> threads;  // in start order, which breaks ties
  bool stuck = false;                               // a thread did not give control back
};

// Makes this clock the module's; null gives the module the system's clock back.
void useVirtualClock(VirtualClock* clock);

// A thread that begins asleep at the current time; run it with runThreadsUntil.
KitThread& startKitThread(VirtualClock& clock, const std::string& name, std::function<void()> body);

// Wakes every thread whose sleep ends by `untilMs` (and first the events that `nextEvent` offers
// at or before a thread's wake time), in order of time. nextEvent returns the time of the next
// event or UINT64_MAX; deliverEvent delivers it, on the calling thread. False when a thread did
// not give control back within the wall-clock limit; the failure names it.
bool runThreadsUntil(VirtualClock& clock, uint64_t untilMs,
                     const std::function<uint64_t()>& nextEvent,
                     const std::function<void()>& deliverEvent);

// After a thread got stuck: waits, within the wall-clock limit, until no thread runs any more.
bool waitForRunningThreads(VirtualClock& clock);

}  // namespace vexlo_kit
