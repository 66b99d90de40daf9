/* The two message layouts that cross the boundary between host and user logic. */
#ifndef VEXLO_RECORDS_H
#define VEXLO_RECORDS_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

enum { VEXLO_FLAG_EXTENDED_ID = 0x20, VEXLO_FLAG_LONG_FORMAT = 0x1000, VEXLO_FLAG_OPTION = 0x4000 };

/* Bits 11 to 28: an identifier with any of them set does not fit in 11 bits. */
#define VEXLO_EXTENDED_ID_MASK 0x1FFFF800u

enum { VEXLO_SHORT_DATA_SIZE = 16, VEXLO_LONG_DATA_SIZE = 4096 };

/* The fields of a message, in order. Both layouts and every message object record begin with
 * them, so that the same fields serve received messages, messages to send and host objects. */
#define VEXLO_MESSAGE_FIELDS(dataSize) \
  int32_t Network;                     \
  uint32_t Id;                         \
  int64_t HostValue64;                 \
  int32_t HostValue32;                 \
  int32_t DataLength;                  \
  uint32_t Flags;                      \
  uint8_t Data[dataSize];              \
  uint8_t DataShadow[dataSize];

typedef struct MessageRecord {
  VEXLO_MESSAGE_FIELDS(VEXLO_SHORT_DATA_SIZE)
} MessageRecord;

typedef struct LongMessageRecord {
  VEXLO_MESSAGE_FIELDS(VEXLO_LONG_DATA_SIZE)
} LongMessageRecord;

/* Records cross the boundary by address; their layout is the same on every target. */
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, Network) == 0, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, Id) == 4, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, HostValue64) == 8, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, HostValue32) == 16, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, DataLength) == 20, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, Flags) == 24, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, Data) == 28, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(MessageRecord, DataShadow) == 44, "MessageRecord");
VEXLO_STATIC_ASSERT(sizeof(MessageRecord) == 64, "MessageRecord");
VEXLO_STATIC_ASSERT(offsetof(LongMessageRecord, DataShadow) == 28 + VEXLO_LONG_DATA_SIZE,
                    "LongMessageRecord");
VEXLO_STATIC_ASSERT(sizeof(LongMessageRecord) == 8224, "LongMessageRecord");

static inline int isExtendedId(uint32_t id) {
  return (id & VEXLO_EXTENDED_ID_MASK) != 0;
}

/* From now on every record filled from the host with the extended-identifier flag has its Id
 * ANDed with VEXLO_EXTENDED_ID_MASK. Stays on until the module is unloaded. */
void enableIdMask(void);

VEXLO_EXTERN_C_END

#endif
