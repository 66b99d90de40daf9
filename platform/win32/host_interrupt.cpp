#include <windows.h>

#include "platform/host_program.h"

namespace {
void (*interruptHandler)() = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD) {
  if (interruptHandler) interruptHandler();
  return TRUE;
}
}  // namespace

void platformOnInterrupt(void (*handler)()) {
  interruptHandler = handler;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
