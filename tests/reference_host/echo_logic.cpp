// Test user logic for captures: reports every message whole, once, and sends it straight back out
// on its network, so that the transmission log and the decode log hold the module's reaction to
// each replayed frame. The network is reported as its position in the catalogue (the host numbers
// networks from HS CAN's index on), which a capture's channel less one names.
#include <atomic>

#include "vexlo.h"

namespace {
std::atomic<int> messages{0};

void report(int32_t network, uint32_t id, uint32_t flags, const uint8_t* data, int32_t length) {
  messages++;
  char text[2 * 64 + 1];
  static const char kDigits[] = "0123456789abcdef";
  int32_t n = 0;
  for (int32_t i = 0; i < length && i < 64; ++i) {
    text[n++] = kDigits[data[i] >> 4];
    text[n++] = kDigits[data[i] & 15];
  }
  text[n] = '\0';
  outputPrintf("rx|%d|%x|%x|%d|%s\n", static_cast<int>(network - HS_CAN_Index),
               static_cast<unsigned>(id), static_cast<unsigned>(flags), static_cast<int>(length),
               text);
}
}  // namespace

void userMessage(MessageRecord* message) {
  // A CAN FD frame reaches userLongMessage whole.
  if (message->Flags & VEXLO_FLAG_LONG_FORMAT) return;
  report(message->Network, message->Id, message->Flags, message->Data, message->DataLength);
  transmitMessage(message);
}

void userLongMessage(LongMessageRecord* message) {
  report(message->Network, message->Id, message->Flags, message->Data, message->DataLength);
  transmitLongMessage(message);
}

void userStopped(void) {
  outputPrintf("stopped|messages %d\n", messages.load());
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
