// Test user logic: reports every message, key and tick that reaches it, so that a test can hold
// the host's output against what it fed in. At the start it loads, encodes and transmits a
// database message, so that the host's project has to answer as a project does.
#include <atomic>

#include "vexlo.h"

namespace {
std::atomic<int> messages{0};
std::atomic<int> longMessages{0};
std::atomic<int> ticks{0};
std::atomic<int> guiTicks{0};

const char* networkName(int32_t network) {
  // Compared with the bound indices, so that the host's own numbering must have been bound.
  if (network == HS_CAN_Index) return "HS CAN";
  if (network == MS_CAN_Index) return "MS CAN";
  if (network == Velmo_Index) return "Velmo";
  return "unbound";
}

void printHex(const uint8_t* data, int32_t length) {
  char text[2 * VEXLO_LONG_DATA_SIZE + 1];
  static const char kDigits[] = "0123456789abcdef";
  int32_t n = 0;
  for (int32_t i = 0; i < length && i < 400; ++i) {
    text[n++] = kDigits[data[i] >> 4];
    text[n++] = kDigits[data[i] & 15];
  }
  text[n] = '\0';
  outputPrintf("%s\n", text);
}
}  // namespace

void userStarted(void) {
  DB_Trigger_Velmo trigger = {};
  DB_Trigger_Velmo_Init(&trigger);
  uint64_t raws[3];
  DB_Trigger_Velmo_GetRawValues(&trigger, raws);
  outputPrintf("db|load|%s|%x|%x|%d|%llu,%llu,%llu|", networkName(trigger.Network),
               static_cast<unsigned>(trigger.Id), static_cast<unsigned>(trigger.Flags),
               static_cast<int>(trigger.DataLength), static_cast<unsigned long long>(raws[0]),
               static_cast<unsigned long long>(raws[1]), static_cast<unsigned long long>(raws[2]));
  printHex(trigger.Data, trigger.DataLength);

  trigger.Signal0.RawValue = 0xAB;
  trigger.Signal1.RawValue = 0x12345678;
  trigger.Signal2.RawValue = 0xCD;
  outputPrintf("db|transmitraw|%d\n", static_cast<int>(DB_Trigger_Velmo_TransmitRaw(&trigger)));

  // 300 does not fit the 8-bit signal.
  trigger.Signal0.PhysicalValue = 7;
  trigger.Signal1.PhysicalValue = 65536;
  trigger.Signal2.PhysicalValue = 300;
  outputPrintf("db|encode|%d|",
               static_cast<int>(DB_Trigger_Velmo_UpdateBytesFromPhysical(&trigger)));
  printHex(trigger.Data, trigger.DataLength);

  char name[64];
  int found = getMessageName(trigger.Id, 0, name, sizeof name);
  outputPrintf("db|name|%d|%s\n", found, found ? name : "");

  MessageRecord record = {};
  record.Network = MS_CAN_Index;
  record.Id = 0x456;
  record.DataLength = 2;
  record.Data[0] = 0xBE;
  record.Data[1] = 0xEF;
  outputPrintf("db|transmit|%d\n", static_cast<int>(transmitMessage(&record)));
}
void userProcessMs(int32_t) {
  ticks++;
}
void userProcessGUI(void) {
  guiTicks++;
}

void userKeyPress(uint16_t key, int flagBit0, int flagBit1) {
  outputPrintf("key|%u|%d|%d\n", static_cast<unsigned>(key), flagBit0, flagBit1);
}

void userMessage(MessageRecord* message) {
  messages++;
  outputPrintf("rx|%u|%s|%x|%x|%d|", static_cast<unsigned>(vexloTickCount()),
               networkName(message->Network), static_cast<unsigned>(message->Id),
               static_cast<unsigned>(message->Flags), static_cast<int>(message->DataLength));
  printHex(message->Data, message->DataLength);
}

void userLongMessage(LongMessageRecord* message) {
  longMessages++;
  outputPrintf("rxlong|%s|%x|%x|%d|", networkName(message->Network),
               static_cast<unsigned>(message->Id), static_cast<unsigned>(message->Flags),
               static_cast<int>(message->DataLength));
  printHex(message->Data, message->DataLength);
}

void userStopped(void) {
  outputPrintf("stopped|messages %d|long messages %d|ticks %d|gui %d\n", messages.load(),
               longMessages.load(), ticks.load(), guiTicks.load());
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
