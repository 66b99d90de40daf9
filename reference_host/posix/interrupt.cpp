/*
 * Routes SIGINT, SIGTERM and SIGHUP to one handler function.
 */
#include <signal.h>

#include "system.h"

namespace {
void (*interruptHandler)() = nullptr;

void onSignal(int) {
  if (interruptHandler) interruptHandler();
}
}  // namespace

void systemOnInterrupt(void (*handler)()) {
  // Stored before the signals are routed, so the first one finds it.
  interruptHandler = handler;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}
