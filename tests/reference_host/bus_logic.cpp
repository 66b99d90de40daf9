// Test user logic for the live bus: reports every message that reaches it, whole, and answers two
// requests, so that a test on a socket sees the module's transmissions:
// - a diagnostic request on HS CAN 0x7E0, "04 19 02 HH LL", is answered with the diagnostic
//   response TX_DTC_Resp_ABS_HS_CAN of HHLL bytes as the project defines it;
// - a frame on 0x6F0 of any network, "HH LL F", is answered on 0x6F1 of that network with HHLL
//   bytes 0, 1, 2, ... (modulo 256), with the long-format flag when F is 1.
#include "vexlo.h"

namespace {
const char* networkName(int32_t network) {
  if (network == HS_CAN_Index) return "HS CAN";
  if (network == MS_CAN_Index) return "MS CAN";
  if (network == HS_CAN2__Velmo_3G__Index) return "HS CAN2 (Velmo 3G)";
  if (network == Velmo_Index) return "Velmo";
  return "other";
}

void printMessage(const char* kind, int32_t network, uint32_t id, uint32_t flags,
                  const uint8_t* data, int32_t length) {
  char text[2 * VEXLO_LONG_DATA_SIZE + 1];
  static const char kDigits[] = "0123456789abcdef";
  int32_t n = 0;
  for (int32_t i = 0; i < length && i < 400; ++i) {
    text[n++] = kDigits[data[i] >> 4];
    text[n++] = kDigits[data[i] & 15];
  }
  text[n] = '\0';
  outputPrintf("%s|%s|%x|%x|%d|%s\n", kind, networkName(network), static_cast<unsigned>(id),
               static_cast<unsigned>(flags), static_cast<int>(length), text);
}

void answerDiagnosticRequest(int32_t length) {
  static TX_DTC_Resp_ABS_HS_CAN response;
  TX_DTC_Resp_ABS_HS_CAN_Init(&response);
  response.DataLength = length;
  TX_DTC_Resp_ABS_HS_CAN_Transmit(&response);
}

void answerPattern(int32_t network, int32_t length, bool longFormat) {
  static LongMessageRecord answer;
  answer = LongMessageRecord();
  answer.Network = network;
  answer.Id = 0x6F1;
  answer.DataLength = length;
  answer.Flags = longFormat ? VEXLO_FLAG_LONG_FORMAT : 0;
  for (int32_t i = 0; i < length; ++i) answer.Data[i] = static_cast<uint8_t>(i);
  transmitLongMessage(&answer);
}
}  // namespace

void userMessage(MessageRecord* message) {
  // Longer messages are printed whole by userLongMessage.
  if (message->Flags & VEXLO_FLAG_LONG_FORMAT) return;
  printMessage("rx", message->Network, message->Id, message->Flags, message->Data,
               message->DataLength);
  const uint8_t* data = message->Data;
  if (message->Network == HS_CAN_Index && message->Id == 0x7E0 && message->DataLength >= 5 &&
      data[0] == 0x04 && data[1] == 0x19 && data[2] == 0x02) {
    answerDiagnosticRequest(data[3] << 8 | data[4]);
  }
  if (message->Id == 0x6F0 && message->DataLength >= 3) {
    answerPattern(message->Network, data[0] << 8 | data[1], data[2] == 1);
  }
}

void userLongMessage(LongMessageRecord* message) {
  printMessage("rxlong", message->Network, message->Id, message->Flags, message->Data,
               message->DataLength);
}

void userMain(void) {
  // Ends when the host stops the module, so that the host need not wait for it.
  while (!vexloStopRequested()) vexloSleep(1000);
}
