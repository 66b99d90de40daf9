// KPXVexloExtensionEveryMessage with arbitrary lengths (negative ones included), flags,
// identifiers and data. The host's data lies in a heap buffer of exactly the length it states
// (none for a negative length), so that ASan reports any byte read past it. The handlers check
// both records against the arguments. Input: 4 bytes length, 4 bytes flags, 4 bytes identifier,
// 1 byte options (bit 0: switch the identifier mask on, bit 1: userMessage adds the long-format
// flag, bit 2: userMessage changes Id), then the data.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tests/support/recording_handlers.h"
#include "vexlo/entry_points.h"
#include "vexlo/records.h"

namespace {

bool maskOn = false;

struct Expected {
  int32_t network;
  uint32_t id;
  int64_t hostValue64;
  int32_t hostValue32;
  int32_t length;
  uint32_t flags;
  const uint8_t* data;
  bool addLongFormat;
  bool changeId;
  int messageCalls;
  int longMessageCalls;
};
Expected expected;

void check(bool condition) {
  if (!condition) std::abort();
}

int32_t cut(int32_t length, int32_t capacity) {
  if (length < 0) return 0;
  return length > capacity ? capacity : length;
}

template <class Record>
void checkData(const Record& record, int32_t count) {
  check(record.DataLength == count);
  check(count == 0 || std::memcmp(record.Data, expected.data, static_cast<size_t>(count)) == 0);
  for (size_t i = static_cast<size_t>(count); i < sizeof record.Data; ++i) {
    check(record.Data[i] == 0);
  }
  for (size_t i = 0; i < sizeof record.DataShadow; ++i) check(record.DataShadow[i] == 0);
}

uint32_t expectedId() {
  return maskOn && (expected.flags & VEXLO_FLAG_EXTENDED_ID) != 0
             ? expected.id & VEXLO_EXTENDED_ID_MASK
             : expected.id;
}

void onMessage(MessageRecord* message) {
  ++expected.messageCalls;
  check(message->Network == expected.network);
  check(message->Id == expectedId());
  check(message->HostValue64 == expected.hostValue64);
  check(message->HostValue32 == expected.hostValue32);
  check(message->Flags == expected.flags);
  checkData(*message, cut(expected.length, VEXLO_SHORT_DATA_SIZE));
  if (expected.addLongFormat) message->Flags |= VEXLO_FLAG_LONG_FORMAT;
  if (expected.changeId) message->Id ^= 0x5A5A5A5Au;
}

void onLongMessage(LongMessageRecord* message) {
  ++expected.longMessageCalls;
  check(message->Network == expected.network);
  check(message->Id == (expected.changeId ? expectedId() ^ 0x5A5A5A5Au : expectedId()));
  check(message->HostValue64 == expected.hostValue64);
  check(message->HostValue32 == expected.hostValue32);
  check(message->Flags ==
        (expected.addLongFormat ? expected.flags | VEXLO_FLAG_LONG_FORMAT : expected.flags));
  checkData(*message, cut(expected.length, VEXLO_LONG_DATA_SIZE));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 13) return 0;
  uint32_t rawLength, flags, id;
  std::memcpy(&rawLength, input, 4);
  std::memcpy(&flags, input + 4, 4);
  std::memcpy(&id, input + 8, 4);
  const uint8_t options = input[12];
  const uint8_t* bytes = input + 13;
  const size_t available = size - 13;
  // A negative length as it comes; otherwise at most the bytes that the input holds.
  const int32_t length = static_cast<int32_t>(rawLength) < 0
                             ? static_cast<int32_t>(rawLength)
                             : static_cast<int32_t>(rawLength % (available + 1));

  const size_t held = length > 0 ? static_cast<size_t>(length) : 0;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(held == 0 ? 1 : held));
  if (held > 0) std::memcpy(data, bytes, held);
  // With nothing to deliver, point past the end of an empty allocation: any read is reported.
  const uint8_t* hostData = held == 0 ? data + 1 : data;

  if ((options & 1) != 0 && !maskOn) {
    enableIdMask();
    maskOn = true;
  }
  expected = Expected{static_cast<int32_t>(id ^ flags),
                      id,
                      static_cast<int64_t>(rawLength) << 31,
                      static_cast<int32_t>(flags >> 3),
                      length,
                      flags,
                      data,
                      (options & 2) != 0,
                      (options & 4) != 0,
                      0,
                      0};
  userHooks.message = onMessage;
  userHooks.longMessage = onLongMessage;

  KPXVexloExtensionEveryMessage(expected.network, id, expected.hostValue64, expected.hostValue32,
                                length, flags, hostData);

  check(expected.messageCalls == 1);
  const bool longPath = (flags & VEXLO_FLAG_LONG_FORMAT) != 0 || expected.addLongFormat ||
                        length > VEXLO_SHORT_DATA_SIZE;
  check(expected.longMessageCalls == (longPath ? 1 : 0));
  userHooks = UserHandlerHooks{};
  std::free(data);
  return 0;
}
