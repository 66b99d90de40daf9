#include <windows.h>

#include "system.h"

namespace {
void (*interruptHandler)() = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD) {
  if (interruptHandler) interruptHandler();
  return TRUE;
}
}  // namespace

void systemOnInterrupt(void (*handler)()) {
  interruptHandler = handler;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
