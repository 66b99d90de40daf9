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

void userMessage(MessageRecord*) {
  if (messages.fetch_add(1, std::memory_order_relaxed) == 0) {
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
