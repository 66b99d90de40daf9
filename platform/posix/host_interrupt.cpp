/*
 * Passes SIGINT, SIGTERM and SIGHUP to one shared handler, which runs in signal context and so may
 * do only async-signal-safe work.
 */
#include <signal.h>

#include <cstdlib>

#include "platform/host_program.h"

namespace {
void (*interruptHandler)() = nullptr;

void onSignal(int) {
  if (interruptHandler) interruptHandler();
}
}  // namespace

void platformOnInterrupt(void (*handler)()) {
  interruptHandler = handler;
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

void platformExitNow(int status) {
  // Skips atexit handlers and static destructors.
  std::_Exit(status);
}
