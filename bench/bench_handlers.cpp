// User handlers of the benchmark program. The message handlers let the record escape, so that
// neither the module's nor a floor's filling of it can be optimised away; the floors call the
// same handlers.
#include <benchmark/benchmark.h>

#include "vexlo/user_handlers.h"

void userProcessMs(int32_t value) {
  benchmark::DoNotOptimize(value);
}
void userMessage(MessageRecord* message) {
  benchmark::DoNotOptimize(message);
  benchmark::ClobberMemory();
}
void userLongMessage(LongMessageRecord* message) {
  benchmark::DoNotOptimize(message);
  benchmark::ClobberMemory();
}
