// Bench user logic: every frame on identifier 0x300 goes back out on 0x301 of its network, so that
// a client's frames travel through the module to another client.
#include "vexlo.h"

void userMessage(MessageRecord* message) {
  if (message->Id != 0x300) return;
  MessageRecord echo = *message;
  echo.Id = 0x301;
  transmitMessage(&echo);
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
