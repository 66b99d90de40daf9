// A sleep that other threads and signal handlers can end early: the reference host's run loop
// sleeps on one until its next timer, and whatever brings it work (the live bus's thread, the
// replay's reader, Ctrl-C) wakes it. platform/posix makes it of a pipe, platform/win32 of an event;
// only the host links this.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

struct PlatformWakeup {
  intptr_t handles[2] = {-1, -1};  // the pipe's ends, or the event in the first
  // The sleeper is asleep or about to be: only then does waking it cost a system call, so that a
  // burst of work costs one wake-up rather than one for each piece.
  std::atomic<bool> armed{false};
};

// Once, before any other call; false with the reason in `error`.
bool platformWakeupOpen(PlatformWakeup& wakeup, std::string& error);

// The sleeper is about to sleep. After this it looks at its inputs once more and sleeps only when
// none has work: whatever arrives from here on wakes it.
void platformWakeupArm(PlatformWakeup& wakeup);
// Ends the sleep that the sleeper is in or about to begin; nothing when it is not armed. Any thread
// may call it, and so may a signal handler.
void platformWakeupSignal(PlatformWakeup& wakeup);
// The sleeper found work after all: it does not sleep.
void platformWakeupDisarm(PlatformWakeup& wakeup);
// Sleeps until signalled since armed, or `timeoutMicros` at most; disarms.
void platformWakeupWait(PlatformWakeup& wakeup, int64_t timeoutMicros);
