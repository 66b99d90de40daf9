// User logic of a test module: every handler prints what it received, so that a test sees
// through the host's print entry which handler ran with which arguments. Before-started asks for
// a start delay of 300 ms.
#include <inttypes.h>

#include "vexlo.h"

namespace {

// FNV-1a, so that a long message's bytes can be compared without printing them all.
uint32_t hashOf(const uint8_t* data, int32_t length) {
  uint32_t hash = 2166136261u;
  for (int32_t i = 0; i < length; ++i) hash = (hash ^ data[i]) * 16777619u;
  return hash;
}

template <size_t N>
const char* restOf(const uint8_t (&data)[N], const uint8_t (&shadow)[N], int32_t length) {
  for (size_t i = 0; i < N; ++i) {
    if (shadow[i] != 0 || (i >= static_cast<size_t>(length) && data[i] != 0)) return "dirty";
  }
  return "zero";
}

}  // namespace

void userBeforeStarted(void) {
  outputPrintf("beforeStarted\n");
  setStartDelay(300);
}
void userStarted(void) {
  outputPrintf("started\n");
}
// Returns, unlike the module's own loop, so that a test can unload the module afterwards.
void userMain(void) {
  outputPrintf("main\n");
}
void userStopped(void) {
  outputPrintf("stopped\n");
}
void userKeyPress(uint16_t key, int bit0, int bit1) {
  outputPrintf("keyPress %u %d %d\n", static_cast<unsigned>(key), bit0, bit1);
}
void userErrorFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
  outputPrintf("errorFrame %d %d %d %d\n", a, b, c, d);
}
void userErrorState(int32_t a, int32_t b, int32_t c, int32_t d) {
  outputPrintf("errorState %d %d %d %d\n", a, b, c, d);
}
void userProcessMs(int32_t value) {
  outputPrintf("processMs %d\n", value);
}
void userProcessGUI(void) {
  outputPrintf("processGUI\n");
}
void userMessage(MessageRecord* m) {
  outputPrintf("message network=%d id=%08" PRIX32 " v64=%" PRId64 " v32=%d length=%d flags=%" PRIX32
               " hash=%08" PRIX32 " rest=%s\n",
               m->Network, m->Id, m->HostValue64, m->HostValue32, m->DataLength, m->Flags,
               hashOf(m->Data, m->DataLength), restOf(m->Data, m->DataShadow, m->DataLength));
}
void userLongMessage(LongMessageRecord* m) {
  outputPrintf("longMessage network=%d id=%08" PRIX32 " v64=%" PRId64
               " v32=%d length=%d flags=%" PRIX32 " hash=%08" PRIX32 " rest=%s\n",
               m->Network, m->Id, m->HostValue64, m->HostValue32, m->DataLength, m->Flags,
               hashOf(m->Data, m->DataLength), restOf(m->Data, m->DataShadow, m->DataLength));
}
