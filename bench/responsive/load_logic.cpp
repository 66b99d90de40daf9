// The module that bench/responsive/responsive.py loads the host with: it prints a line for each
// message, times the spacing of the 10 ms ticks, how late the frames on 0x7AB reach it (their data
// is the wall-clock microsecond at which the client sent them), and when the stop reaches it, and
// reports all of it at the stop.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "vexlo.h"

namespace {
// Every entry point runs on the host's loop thread: no locks needed.
const int kMost = 1 << 16;
int64_t spacing[kMost];  // microseconds between ticks
int spacings = 0;
int64_t lastTick = -1;
int64_t lateness[kMost];  // microseconds from the client's send to the module
int late = 0;
long long messages = 0;

int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t wallMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The value at fraction `at` of the sorted first `count`, in milliseconds.
double percentile(int64_t* values, int count, double at) {
  if (count == 0) return 0;
  std::sort(values, values + count);
  return values[std::min(count - 1, static_cast<int>(count * at))] / 1000.0;
}
}  // namespace

void userProcessMs(int32_t) {
  int64_t now = steadyMicros();
  if (lastTick >= 0 && spacings < kMost) spacing[spacings++] = now - lastTick;
  lastTick = now;
}

void userMessage(MessageRecord* message) {
  ++messages;
  // A line for each, as a module that logs what it sees: what makes the host fall behind.
  outputPrintf("rx|%x|%d\n", static_cast<unsigned>(message->Id),
               static_cast<int>(message->DataLength));
  if (message->Id != 0x7AB || message->DataLength != 8 || late == kMost) return;
  int64_t sent = 0;
  for (int i = 0; i < 8; ++i) sent = sent << 8 | message->Data[i];
  lateness[late++] = wallMicros() - sent;
}

void userStopped(void) {
  int64_t stoppedAt = wallMicros();
  double first = spacings ? *std::min_element(spacing, spacing + spacings) / 1000.0 : 0;
  outputPrintf(
      "load|stopped at %lld us|messages %lld|ticks %d|spacing ms min %.2f p50 %.2f p99 %.2f max "
      "%.2f|client frames %d|late ms p50 %.2f max %.2f\n",
      static_cast<long long>(stoppedAt), messages, spacings + (lastTick >= 0), first,
      percentile(spacing, spacings, 0.5), percentile(spacing, spacings, 0.99),
      percentile(spacing, spacings, 1.0), late, percentile(lateness, late, 0.5),
      percentile(lateness, late, 1.0));
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
