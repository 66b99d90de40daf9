// The module that bench/replay/replay_rate.py runs in the reference host: it counts the messages
// that reach user logic and notes when the first one came, on the wall clock, so that the script
// can tell the time from its own start to the first frame.
#include <atomic>
#include <chrono>

#include "vexlo.h"

namespace {
std::atomic<long long> messages{0};
std::atomic<long long> firstMicros{0};
}  // namespace

// The host calls it and userStopped from its run loop alone: a plain increment, as python-can's
// loop counts, where a locked add cost as much as the rest of the host's delivery.
void userMessage(MessageRecord*) {
  long long seen = messages.load(std::memory_order_relaxed);
  messages.store(seen + 1, std::memory_order_relaxed);
  if (seen == 0) {
    firstMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  }
}

void userStopped(void) {
  outputPrintf("counted %lld messages, the first at %lld us\n", messages.load(),
               firstMicros.load());
}

// Returns at once, so that the host ends as soon as the replay has.
void userMain(void) {}
