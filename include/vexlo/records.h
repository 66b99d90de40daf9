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
 * them, so that the same fields serve received messages, messages to send and host objects.
 *
 * A record comes from one of three places, and who writes each field depends on it:
 *   received   the MessageRecord of userMessage and the LongMessageRecord of userLongMessage: the
 *              module fills every field from the host's event before the handler runs. The record
 *              lives on the dispatcher's stack; the handler may read and change all of it (see
 *              user_handlers.h for what its Flags and DataLength then decide).
 *   object     the record of a catalogue message (DB_..., MG_..., TX_..., vexlo/catalogue.h):
 *              _Init has the host write the fields below and the slots; user logic owns the
 *              record and edits what the fields allow.
 *   own        a MessageRecord that user logic fills itself and sends with transmitMessage
 *              (vexlo/message_transmit.h): every field is user logic's.
 *
 * int32_t Network
 *     The host's index of the network, as its ObjectIndex variable holds it after the binding
 *     (e.g. HS_CAN_Index). received: the network the message came on. object: written by _Init;
 *     _Transmit and _TransmitRaw send on the network it names, so user logic may change it.
 * uint32_t Id
 *     The identifier, 11 or 29 bits; with the identifier mask on (enableIdMask) an extended one
 *     keeps only bits 11 to 28. received: the message's. object: written by _Init; _Transmit
 *     sends the host's identifier of the object whatever it holds: read only, in effect. A
 *     database message's identifier is also the constant DB_<message>_<network>_Id.
 * int64_t HostValue64
 *     The host's 64-bit value of the event or object, which the module never reads (the
 *     reference host gives a received frame's time in microseconds, and 0 at _Init). Written by
 *     the host; user logic may read it.
 * int32_t HostValue32
 *     The same, 32 bits (0 from the reference host). Written by the host; user logic may read it.
 * int32_t DataLength
 *     The number of data bytes that count. received: the message's, at most the record's Data
 *     size. object: written by _Init (the length of the message's current bytes); _Transmit and
 *     _TransmitRaw send that many bytes, so user logic may change it within the Data size.
 * uint32_t Flags
 *     VEXLO_FLAG_EXTENDED_ID for a 29-bit identifier, VEXLO_FLAG_LONG_FORMAT for a message longer
 *     than 8 bytes or sent as a CAN FD frame. received: the host's. object: written by _Init
 *     (DB_<message>_<network>_Flags for a database message); _Transmit sends the host's flags of
 *     the object: read only, in effect.
 * uint8_t Data[]
 *     The data bytes, the first DataLength of which count. received: the message's bytes, zero
 *     after them. object: written by _Init (the message's current bytes: those of the last frame
 *     received for it, or of the last data handed over), and by _UpdateBytesFromPhysical and
 *     _UpdateBytesFromRaw. User logic may edit them: edited bytes win at _Transmit (see the rule in
 *     vexlo/catalogue.h).
 * uint8_t DataShadow[]
 *     object: a copy of Data as the record was last loaded or encoded, written by _Init and the
 *     _UpdateBytesFrom... accessors; _Transmit holds Data against it to see whether user logic
 *     edited the bytes. User logic must not write it: that would hide an edit, or make one up.
 *     received: all zero, unused.
 */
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
