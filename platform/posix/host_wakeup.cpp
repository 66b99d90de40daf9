#include "platform/host_wakeup.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace {
int readEnd(const PlatformWakeup& wakeup) {
  return static_cast<int>(wakeup.handles[0]);
}

int writeEnd(const PlatformWakeup& wakeup) {
  return static_cast<int>(wakeup.handles[1]);
}
}  // namespace

bool platformWakeupOpen(PlatformWakeup& wakeup, std::string& error) {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  wakeup.handles[0] = ends[0];
  wakeup.handles[1] = ends[1];
  return true;
}

void platformWakeupArm(PlatformWakeup& wakeup) {
  wakeup.armed.store(true);
}

void platformWakeupSignal(PlatformWakeup& wakeup) {
  // Async-signal-safe: lock-free atomics and write(2); errno is the interrupted code's.
  if (!wakeup.armed.load() || !wakeup.armed.exchange(false)) return;
  int saved = errno;
  char byte = 1;
  ssize_t ignored = write(writeEnd(wakeup), &byte, 1);
  (void)ignored;
  errno = saved;
}

void platformWakeupDisarm(PlatformWakeup& wakeup) {
  wakeup.armed.store(false);
}

void platformWakeupWait(PlatformWakeup& wakeup, int64_t timeoutMicros) {
  if (timeoutMicros < 0) timeoutMicros = 0;
  pollfd entry = {readEnd(wakeup), POLLIN, 0};
  // ppoll keeps the microseconds that poll's milliseconds would round away.
  timespec timeout = {static_cast<time_t>(timeoutMicros / 1000000),
                      static_cast<long>(timeoutMicros % 1000000) * 1000};
  if (wakeup.armed.load()) ppoll(&entry, 1, &timeout, nullptr);
  wakeup.armed.store(false);
  // A wake-up that came after the sleeper had found its work anyway ends this one at once; both
  // are read away here.
  char bytes[64];
  while (read(readEnd(wakeup), bytes, sizeof bytes) > 0) {
  }
}
