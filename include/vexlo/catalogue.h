/* The project's catalogue objects: the ObjectIndex variable of every network,
 * database message, message object, transmit message and diagnostic job, the record type of every
 * message, and their accessors. Those are generated from database/catalogue.txt (or the catalogue
 * that VEXLO_CATALOGUE names) into vexlo/catalogue_objects.h, included at the end; this file holds
 * what they are built from, and the catalogue lookups. Usable from C and C++.
 *
 * A message's record: the message fields (vexlo/records.h), HostBlock, HostExtra, then for a
 * database message with signals one slot per signal, Signal0 first. A catalogue written from a
 * database names each slot after its signal as well (rec.P_FA is rec.Signal1) and gives the
 * constants DB_<message>_<network>_Id, _Flags and one per value name
 * (DB_<message>_<network>_<signal>_<value name>); database/describe_database.py lists them.
 *
 * Reading a received message: userMessage gets the bytes only. Its network and identifier say
 * which message it is; that message's _Init then loads what the host stored from the frame, its
 * signals decoded into the slots:
 *
 *     void userMessage(MessageRecord* message) {
 *       if (message->Network != Chassis_CAN_Index || message->Id != DB_BREMSE_33_Chassis_CAN_Id)
 *         return;
 *       DB_BREMSE_33_Chassis_CAN speeds = {0};
 *       DB_BREMSE_33_Chassis_CAN_Init(&speeds);
 *       double front = speeds.whlspeed_FL.PhysicalValue;  // m/s
 *       ...
 *     }
 *
 * The transmit and reload rule, edited bytes win: _Transmit first holds the record's first
 * DataLength bytes of Data against DataShadow (_TransmitRaw all of them). When user logic has
 * edited a byte, the edited Data is handed to the host and the record is loaded again, as _Init
 * loads it: every slot then holds what the new bytes decode to, and a PhysicalValue (RawValue)
 * set before is lost. Then the slots' physical values (raw values) are sent, encoded into the
 * bytes. So set either bytes or slots before a _Transmit; to set both, set the slots, call
 * _UpdateBytesFromPhysical (or _UpdateBytesFromRaw), which encodes them into Data and DataShadow,
 * then edit the bytes. */
#ifndef VEXLO_CATALOGUE_H
#define VEXLO_CATALOGUE_H

#include "abi.h"
#include "records.h"

VEXLO_EXTERN_C_BEGIN

/* The two parts that every message object record carries after its message fields: a block and a
 * value that the host writes at _Init and the module never reads. User logic must not touch them:
 * they are the host's, between _Init and the calls that follow it. */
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
 * the signal's raw width. Every slot takes 16 bytes, PhysicalValue first, RawValue at offset 8.
 *   double PhysicalValue
 *     The signal's value in its unit (raw x factor + offset). Written by _Init, as the host
 *     decodes the message's current bytes; user logic sets it before _Transmit or
 *     _UpdateBytesFromPhysical, which have the host encode it.
 *   uintN_t RawValue
 *     The signal's raw value, its low N bits (sign-extended by the host first for a signed signal,
 *     the IEEE bit pattern for a float one). Written by _Init; user logic sets it before
 *     _TransmitRaw or _UpdateBytesFromRaw. _GetRawValues and _GetPhysicalValues copy all slots
 *     into an array, in slot order. */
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
