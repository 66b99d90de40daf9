/* The project's catalogue objects: the ObjectIndex variable of every network,
 * database message, message object, transmit message and diagnostic job, the record type of every
 * message, and their accessors. Those are generated from database/catalogue.txt
 * into vexlo/catalogue_objects.h, included at the end; this file holds what they are built from,
 * and the catalogue lookups. Usable from C and C++. */
#ifndef VEXLO_CATALOGUE_H
#define VEXLO_CATALOGUE_H

#include "abi.h"
#include "records.h"

VEXLO_EXTERN_C_BEGIN

/* The two parts that every message object record carries after its message fields: a block and a
 * value that the host writes at _Init and the module never reads. */
enum { VEXLO_HOST_BLOCK_SIZE = 72, VEXLO_HOST_EXTRA_SIZE = 8 };

/* A record repeats the fields of MessageRecord or LongMessageRecord, so that C and C++ user logic
 * alike write rec.DataLength and rec.Data[0]. HostBlock is aligned as if the MessageRecord were
 * the record's first member: it starts at sizeof(MessageRecord), after the same tail padding. */
#ifdef __cplusplus
#define VEXLO_RECORD_ALIGN alignas(8)
#else
#define VEXLO_RECORD_ALIGN _Alignas(8)
#endif

/* A signal slot of a database message record: the physical value and the raw value, truncated to
 * the signal's raw width. Every slot takes 16 bytes, PhysicalValue first, RawValue at offset 8. */
typedef struct VexloSignal8 {
  double PhysicalValue;
  uint8_t RawValue;
} VexloSignal8;
typedef struct VexloSignal16 {
  double PhysicalValue;
  uint16_t RawValue;
} VexloSignal16;
typedef struct VexloSignal32 {
  double PhysicalValue;
  uint32_t RawValue;
} VexloSignal32;
typedef struct VexloSignal64 {
  double PhysicalValue;
  uint64_t RawValue;
} VexloSignal64;
/* Slots are addressed by position: slot i lies 16 * i bytes after slot 0 in every record. */
enum { VEXLO_SIGNAL_SLOT_SIZE = 16 };
VEXLO_STATIC_ASSERT(sizeof(VexloSignal8) == VEXLO_SIGNAL_SLOT_SIZE, "VexloSignal8");
VEXLO_STATIC_ASSERT(sizeof(VexloSignal16) == VEXLO_SIGNAL_SLOT_SIZE, "VexloSignal16");
VEXLO_STATIC_ASSERT(sizeof(VexloSignal32) == VEXLO_SIGNAL_SLOT_SIZE, "VexloSignal32");
VEXLO_STATIC_ASSERT(sizeof(VexloSignal64) == VEXLO_SIGNAL_SLOT_SIZE, "VexloSignal64");
VEXLO_STATIC_ASSERT(offsetof(VexloSignal8, RawValue) == 8, "VexloSignal8");
VEXLO_STATIC_ASSERT(offsetof(VexloSignal16, RawValue) == 8, "VexloSignal16");
VEXLO_STATIC_ASSERT(offsetof(VexloSignal32, RawValue) == 8, "VexloSignal32");
VEXLO_STATIC_ASSERT(offsetof(VexloSignal64, RawValue) == 8, "VexloSignal64");

/* 2, 3 or 4 when the value equals, all 32 bits of it, the ObjectIndex variable of
 * "LIN2 (Velmo 3G)", "LIN3 (Velmo 3G)" or "LIN4 (Velmo 3G)" (tested in this order); else 1. */
int32_t getLinChannel(int32_t networkIndex);
/* The numbering table holds 0 and 1. numberingCount is 2; numberAtPosition maps a
 * position from 1 to its entry plus 1 (a position out of range counts as 1); positionOfNumber
 * maps a number to the 1-based position of the first entry plus 1 equal to it, else 1. */
int32_t numberingCount(void);
int32_t numberAtPosition(int32_t position);
int32_t positionOfNumber(int32_t number);

VEXLO_EXTERN_C_END

#include "vexlo/catalogue_objects.h"

#endif
