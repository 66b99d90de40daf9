// The module that bench/socketcan/can_rate_guest.sh runs in the reference host through --can: it
// counts the messages that reach user logic, and at the frame on 0x101 that ends each burst prints
// how many came with it and when it came, on the wall clock that the script reads too.
#include <chrono>

#include "vexlo.h"

namespace {
long long messages = 0;  // of the burst under way; the host delivers on one thread
}  // namespace

void userMessage(MessageRecord* message) {
  ++messages;
  if (message->Id != 0x101 || (message->Flags & VEXLO_FLAG_EXTENDED_ID)) return;
  long long micros = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  outputPrintf("burst of %lld messages, its last at %lld us\n", messages, micros);
  messages = 0;
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
