/* Sending a record that the user logic filled, and looking up message names. An identifier
 * counts as extended when it has a bit of VEXLO_EXTENDED_ID_MASK set; the record is never
 * changed. */
#ifndef VEXLO_MESSAGE_TRANSMIT_H
#define VEXLO_MESSAGE_TRANSMIT_H

#include "abi.h"
#include "records.h"

VEXLO_EXTERN_C_BEGIN

/* record: a MessageRecord or a LongMessageRecord. Sends the record's flags plus the
 * extended-identifier flag when the identifier is extended, the long-format flag, and the option
 * bit when option is non-zero. Returns the host's result. */
int transmitLongFormat(const void* record, int option);
/* Sends the record's flags plus the extended-identifier flag when the identifier is extended. */
int32_t transmitMessage(const MessageRecord* record);
int32_t transmitLongMessage(const LongMessageRecord* record);

/* The name of a message in the ANSI code page into buffer of capacity bytes. Returns 1 with the
 * whole name and its terminator in the buffer, 0 (buffer untouched) when the host knows no name,
 * the name does not fit, or no memory is left. Extended identifiers are asked for with their low
 * 11 bits and bits 29 to 31 cleared. */
int32_t getMessageName(uint32_t id, int32_t secondKey, char* buffer, int capacity);
/* The host's name into the caller's buffer of capacity units; returns the host's result. */
int32_t getMessageNameW(uint32_t id, int32_t secondKey, VexloWChar* buffer, int32_t capacity);

VEXLO_EXTERN_C_END

#endif
