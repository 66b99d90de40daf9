// Test user logic for the host's CAN interfaces (--can), which the checks in the guest of
// scripts/can-vm.sh run: it reports every message and error frame that reaches it, whole, and
// answers two requests on the network they came from:
// - "04 31 01 HH LL" on 0x7E0 (11-bit; a single frame as the host delivers it, its length byte
//   first) with a response of HHLL bytes on 0x7E8, byte i being (i * 7 + 1) mod 256, the pattern
//   of the guest's checks;
// - "HH LL F" on 0x6F0 (11-bit) with HHLL bytes 0, 1, 2, ... on 0x6F1, long-format when F is 1.
// A message is one line "rx|NETWORK|ID|FLAGS|LENGTH|HEX|MICROS" (ID, FLAGS and HEX in hex, ID of
// 3 or 8 digits as candump writes it, MICROS its 64-bit host value); an error frame
// "errorframe|NETWORK|CLASS|BYTES0-3|BYTES4-7" in hex.
#include "vexlo.h"

namespace {
const char* networkName(int32_t network) {
  if (network == HS_CAN_Index) return "HS CAN";
  if (network == MS_CAN_Index) return "MS CAN";
  if (network == HS_CAN2__Velmo_3G__Index) return "HS CAN2";
  return "other";
}

// Printed in pieces: a line of 4096 bytes is longer than one print takes.
void printMessage(int32_t network, uint32_t id, uint32_t flags, const uint8_t* data, int32_t length,
                  int64_t micros) {
  static const char kDigits[] = "0123456789ABCDEF";
  // The identifier as candump writes it: 8 digits for a 29-bit one, else 3.
  outputPrintf((flags & VEXLO_FLAG_EXTENDED_ID) ? "rx|%s|%08X|%X|%d|" : "rx|%s|%03X|%X|%d|",
               networkName(network), static_cast<unsigned>(id), static_cast<unsigned>(flags),
               static_cast<int>(length));
  char text[2 * 256 + 1];
  for (int32_t start = 0; start < length; start += 256) {
    int32_t n = 0;
    for (int32_t i = start; i < length && i < start + 256; ++i) {
      text[n++] = kDigits[data[i] >> 4];
      text[n++] = kDigits[data[i] & 15];
    }
    text[n] = '\0';
    outputPrintf("%s", text);
  }
  outputPrintf("|%lld\n", static_cast<long long>(micros));
}

void answer(int32_t network, uint32_t id, int32_t length, uint32_t flags, bool pattern) {
  static LongMessageRecord message;
  message = LongMessageRecord();
  message.Network = network;
  message.Id = id;
  message.DataLength = length;
  message.Flags = flags;
  for (int32_t i = 0; i < length; ++i) {
    message.Data[i] = static_cast<uint8_t>(pattern ? (i * 7 + 1) % 256 : i % 256);
  }
  transmitLongMessage(&message);
}

void take(int32_t network, uint32_t id, uint32_t flags, const uint8_t* data, int32_t length,
          int64_t micros) {
  printMessage(network, id, flags, data, length, micros);
  if (flags & VEXLO_FLAG_EXTENDED_ID) return;
  if (id == 0x7E0 && length >= 5 && data[0] == 0x04 && data[1] == 0x31 && data[2] == 0x01) {
    answer(network, 0x7E8, data[3] << 8 | data[4], VEXLO_FLAG_LONG_FORMAT, true);
  }
  if (id == 0x6F0 && length >= 3) {
    answer(network, 0x6F1, data[0] << 8 | data[1], data[2] == 1 ? VEXLO_FLAG_LONG_FORMAT : 0,
           false);
  }
}
}  // namespace

void userMessage(MessageRecord* message) {
  // Longer messages and long-format ones are taken whole by userLongMessage.
  if ((message->Flags & VEXLO_FLAG_LONG_FORMAT) || message->DataLength > VEXLO_SHORT_DATA_SIZE) {
    return;
  }
  take(message->Network, message->Id, message->Flags, message->Data, message->DataLength,
       message->HostValue64);
}

void userLongMessage(LongMessageRecord* message) {
  take(message->Network, message->Id, message->Flags, message->Data, message->DataLength,
       message->HostValue64);
}

void userErrorFrame(int32_t network, int32_t errorClass, int32_t low, int32_t high) {
  outputPrintf("errorframe|%s|%X|%X|%X\n", networkName(network), static_cast<unsigned>(errorClass),
               static_cast<unsigned>(low), static_cast<unsigned>(high));
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
