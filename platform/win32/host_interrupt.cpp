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

void platformExitNow(int status) {
  // _Exit ends in ExitProcess, which kills the other threads wherever they are and then tells
  // every loaded library: one killed inside the C runtime's locks can hang that for good, as seen
  // under Wine. TerminateProcess tells nobody.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  for (;;) Sleep(INFINITE);
}
