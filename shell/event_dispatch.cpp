#include "shell/event_dispatch.h"

#include <cstring>

#include "host/id_mask.h"
#include "vexlo/user_handlers.h"

namespace vexlo {

namespace {

// A negative length delivers no bytes: the host supplied none that could be read.
inline int32_t lengthWithin(int32_t dataLength, int32_t capacity) {
  if (dataLength < 0) return 0;
  return dataLength > capacity ? capacity : dataLength;
}

// Copies 0 to 16 bytes with fixed-size moves that may overlap, touching no byte outside the
// `count` bytes of either side: a call of memcpy would cost more than the copy.
inline void copySmall(uint8_t* out, const uint8_t* in, int32_t count) {
  if (count >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + count - 8, in + count - 8, 8);
  } else if (count >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + count - 4, in + count - 4, 4);
  } else if (count > 0) {
    out[0] = in[0];
    out[count / 2] = in[count / 2];
    out[count - 1] = in[count - 1];
  }
}

// Kept out of line so that the 8 KiB long record is only on the stack when it is used.
[[gnu::noinline]] void dispatchLongMessage(const MessageRecord& stMsg, int32_t dataLength,
                                           const uint8_t* data) {
  LongMessageRecord stLongMsg;
  std::memset(&stLongMsg, 0, sizeof stLongMsg);
  stLongMsg.Network = stMsg.Network;
  stLongMsg.Id = stMsg.Id;
  stLongMsg.HostValue64 = stMsg.HostValue64;
  stLongMsg.HostValue32 = stMsg.HostValue32;
  stLongMsg.Flags = stMsg.Flags;
  stLongMsg.DataLength = lengthWithin(dataLength, VEXLO_LONG_DATA_SIZE);
  if (stLongMsg.DataLength > 0) std::memcpy(stLongMsg.Data, data, stLongMsg.DataLength);
  userLongMessage(&stLongMsg);
}

}  // namespace

void dispatchMessage(int32_t network, uint32_t id, int64_t hostValue64, int32_t hostValue32,
                     int32_t dataLength, uint32_t flags, const uint8_t* data) {
  MessageRecord stMsg;
  std::memset(&stMsg, 0, sizeof stMsg);
  stMsg.Network = network;
  stMsg.Id = maskedId(id, flags);
  stMsg.DataLength = lengthWithin(dataLength, VEXLO_SHORT_DATA_SIZE);
  stMsg.Flags = flags;
  stMsg.HostValue32 = hostValue32;
  stMsg.HostValue64 = hostValue64;
  copySmall(stMsg.Data, data, stMsg.DataLength);
  userMessage(&stMsg);

  // Decided on the record as userMessage left it.
  if ((stMsg.Flags & VEXLO_FLAG_LONG_FORMAT) == 0 && stMsg.DataLength >= dataLength) return;
  dispatchLongMessage(stMsg, dataLength, data);
}

}  // namespace vexlo
