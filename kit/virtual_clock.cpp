/*
 * Hands control back and forth between the test's thread and the kit's threads over one mutex and
 * one condition variable. runThreadsUntil picks the earliest event or sleeper, moves nowMs there
 * and, for a thread, sets its go flag; the thread runs without the mutex until virtualSleep or its
 * return clears go and raises parks, which is what the scheduler waits for. useVirtualClock must
 * come first, so that the module's sleeps arrive here.
 */
#include "kit/virtual_clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/platform.h"

namespace vexlo_kit {

namespace {

VirtualClock* activeClock = nullptr;
// Set only inside threads made by startKitThread; null tells virtualSleep that the caller cannot
// be parked.
thread_local KitThread* currentThread = nullptr;

uint32_t virtualTickCount() {
  VirtualClock* clock = currentThread ? currentThread->clock : activeClock;
  // The sum wraps at 2^32 like a real tick counter: startTick 0xFFFFFFF0 at 32 ms reads 16.
  return clock->startTick + static_cast<uint32_t>(clock->nowMs.load());
}

// Gives control back to the scheduler and waits until it lets this thread run again.
void park(KitThread& self, std::unique_lock<std::mutex>& lock) {
  // The caller holds the mutex and has already set state and wakeAt, because the scheduler reads
  // both as soon as the wait releases the mutex.
  self.go = false;
  ++self.parks;
  self.clock->changed.notify_all();
  self.clock->changed.wait(lock, [&self] { return self.go; });
  self.state = KitThread::Running;
  self.lastRan = self.clock->nowMs.load();
}

void virtualSleep(uint32_t milliseconds) {
  KitThread* self = currentThread;
  if (self == nullptr) {
    // The test's thread moves the clock; a handler that slept there would wait for itself.
    ADD_FAILURE() << "vexloSleep(" << milliseconds
                  << ") on a thread the kit does not run (a handler called from the test's "
                     "thread must not sleep); it returns at once";
    return;
  }
  std::unique_lock<std::mutex> lock(self->clock->mutex);
  self->wakeAt = self->clock->nowMs.load() + milliseconds;
  self->state = KitThread::Sleeping;
  park(*self, lock);
}

// A stop ends the sleeps under way: they end now, in the scheduler's next round.
void virtualWakeSleepers() {
  VirtualClock* clock = currentThread ? currentThread->clock : activeClock;
  std::lock_guard<std::mutex> lock(clock->mutex);
  const uint64_t now = clock->nowMs.load();
  for (auto& thread : clock->threads) {
    // Only wakeAt changes here; the threads stay parked until runThreadsUntil picks them.
    if (thread->state == KitThread::Sleeping && thread->wakeAt > now) thread->wakeAt = now;
  }
}

const PlatformClock kVirtualClock = {virtualTickCount, virtualSleep, virtualWakeSleepers};

// Lets one thread run and waits until it sleeps again or returns.
bool runOne(VirtualClock& clock, KitThread& thread, uint64_t untilMs,
            std::unique_lock<std::mutex>& lock) {
  // The count is compared rather than the state, which reads Sleeping both before the thread runs
  // and after it parks again.
  const uint64_t parksBefore = thread.parks;
  thread.go = true;
  clock.changed.notify_all();
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(clock.wallLimitMs);
  if (clock.changed.wait_until(lock, giveUp, [&] { return thread.parks != parksBefore; })) {
    return true;
  }
  // From now on runThreadsUntil refuses to run, since this thread may still be executing beside
  // the test's.
  clock.stuck = true;
  ADD_FAILURE() << "the " << thread.name << " thread did not reach virtual time " << untilMs
                << " ms: woken at " << thread.lastRan
                << " ms, it neither slept (vexloSleep) nor returned within " << clock.wallLimitMs
                << " ms of real time; it never sleeps, or it waits for something outside the kit";
  return false;
}

}  // namespace

void useVirtualClock(VirtualClock* clock) {
  activeClock = clock;
  platformSetClock(clock ? &kVirtualClock : nullptr);
}

KitThread& startKitThread(VirtualClock& clock, const std::string& name,
                          std::function<void()> body) {
  // Held until the new thread's fields are filled in; the thread needs this mutex before it can
  // wait for its first go.
  std::lock_guard<std::mutex> lock(clock.mutex);
  clock.threads.push_back(std::make_unique<KitThread>());
  KitThread& thread = *clock.threads.back();
  thread.name = name;
  thread.clock = &clock;
  thread.wakeAt = clock.nowMs.load();
  thread.thread = std::thread([&thread, body = std::move(body)] {
    currentThread = &thread;
    {
      std::unique_lock<std::mutex> lock(thread.clock->mutex);
      thread.clock->changed.wait(lock, [&thread] { return thread.go; });
      thread.state = KitThread::Running;
      thread.lastRan = thread.clock->nowMs.load();
    }
    body();
    // The same hand-over as in park, but without a wait; Returned keeps the scheduler from picking
    // the thread again.
    std::lock_guard<std::mutex> lock(thread.clock->mutex);
    thread.state = KitThread::Returned;
    thread.go = false;
    ++thread.parks;
    thread.clock->changed.notify_all();
  });
  return thread;
}

bool runThreadsUntil(VirtualClock& clock, uint64_t untilMs,
                     const std::function<uint64_t()>& nextEvent,
                     const std::function<void()>& deliverEvent) {
  std::unique_lock<std::mutex> lock(clock.mutex);
  if (clock.stuck) return false;
  for (;;) {
    KitThread* next = nullptr;
    for (auto& thread : clock.threads) {
      if (thread->state != KitThread::Sleeping) continue;
      // The strict comparison leaves a tie with the thread started first.
      if (next == nullptr || thread->wakeAt < next->wakeAt) next = thread.get();
    }
    const uint64_t eventAt = nextEvent ? nextEvent() : UINT64_MAX;
    const uint64_t threadAt = next ? next->wakeAt : UINT64_MAX;
    // An event and a thread at the same millisecond: the event first, so that the thread sees it.
    if (eventAt <= untilMs && eventAt <= threadAt) {
      if (eventAt > clock.nowMs.load()) clock.nowMs = eventAt;
      // deliverEvent may run code that wakes the sleepers, and virtualWakeSleepers locks this same
      // non-recursive mutex. nextEvent, by contrast, is called with it held.
      lock.unlock();
      deliverEvent();
      lock.lock();
      continue;
    }
    if (threadAt > untilMs) break;
    if (threadAt > clock.nowMs.load()) clock.nowMs = threadAt;
    if (!runOne(clock, *next, untilMs, lock)) return false;
  }
  // Covers the rest of the span: with the last wake at 40 and untilMs 100, time still ends at 100.
  if (untilMs > clock.nowMs.load()) clock.nowMs = untilMs;
  return true;
}

bool waitForRunningThreads(VirtualClock& clock) {
  std::unique_lock<std::mutex> lock(clock.mutex);
  return clock.changed.wait_for(lock, std::chrono::milliseconds(clock.wallLimitMs), [&clock] {
    for (auto& thread : clock.threads) {
      if (thread->state == KitThread::Running) return false;
    }
    return true;
  });
}

}  // namespace vexlo_kit
