/* The table of services that the host lends the module at initialisation. Every entry takes the
 * HostContext first and returns a 32-bit integer. Texts are NUL-terminated UTF-16. The host may be
 * entered from any thread on which it calls the module. */
#ifndef VEXLO_HOST_TABLE_H
#define VEXLO_HOST_TABLE_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* Object kinds of hostFindObject. */
enum {
  VEXLO_OBJECT_NETWORK = 0,
  VEXLO_OBJECT_DATABASE_MESSAGE = 1,
  VEXLO_OBJECT_MESSAGE_OBJECT = 2,
  VEXLO_OBJECT_TRANSMIT_MESSAGE = 3,
  VEXLO_OBJECT_DIAGNOSTIC_JOB = 6
};

/* Message kinds of the message-object entries. */
enum {
  VEXLO_MESSAGE_DATABASE = 0,
  VEXLO_MESSAGE_OBJECT = 1,
  VEXLO_MESSAGE_TRANSMIT = 2,
  VEXLO_MESSAGE_DEFAULT_BYTES = 4
};

typedef void* HostUnusedEntry;

/* code; index or 0; operation buffer or null. */
typedef int32_t(VEXLO_CALL* HostValueAccessFn)(HostContext, int32_t code, uint32_t index,
                                               void* buffer);
typedef int32_t(VEXLO_CALL* HostTransmitMessageFn)(HostContext, int32_t network, uint32_t id,
                                                   int32_t dataLength, uint32_t flags,
                                                   const uint8_t* data);
/* Result ignored; the two trailing arguments are always 0. */
typedef int32_t(VEXLO_CALL* HostPrintFn)(HostContext, const VexloWChar* text, int32_t zero1,
                                         int32_t zero2);
typedef int32_t(VEXLO_CALL* HostCommandFn)(HostContext, const VexloWChar* command,
                                           VexloWChar* response, int32_t capacity);
/* Also the shape of hostObjectTransmitRaw, with raw values for doubles. */
typedef int32_t(VEXLO_CALL* HostObjectTransmitFn)(HostContext, int32_t messageKind, uint32_t index,
                                                  const uint8_t* data, int32_t dataLength,
                                                  int32_t network, const double* values,
                                                  int32_t count);
typedef int32_t(VEXLO_CALL* HostObjectTransmitRawFn)(HostContext, int32_t messageKind,
                                                     uint32_t index, const uint8_t* data,
                                                     int32_t dataLength, int32_t network,
                                                     const uint64_t* rawValues, int32_t count);
/* Writes the object's index through the last argument; result ignored. */
typedef int32_t(VEXLO_CALL* HostFindObjectFn)(HostContext, int32_t objectKind,
                                              const VexloWChar* name, ObjectIndex* index);
typedef int32_t(VEXLO_CALL* HostWindowPanelFn)(HostContext, const VexloWChar* windowName,
                                               const VexloWChar* panelName);
/* Fills the record's fields through the pointers; result ignored. */
typedef int32_t(VEXLO_CALL* HostObjectInitFn)(HostContext, int32_t messageKind, uint32_t index,
                                              void* hostBlock, int32_t* network,
                                              int32_t* dataLength, int32_t capacity,
                                              void* hostExtra, uint32_t* id, uint32_t* flags,
                                              uint8_t* data, double* values, int32_t valueCapacity,
                                              int32_t* countWritten, int64_t* hostValue64,
                                              int32_t* hostValue32);
typedef int32_t(VEXLO_CALL* HostObjectRawValuesFn)(HostContext, int32_t messageKind, uint32_t index,
                                                   uint64_t* rawValues, int32_t capacity,
                                                   int32_t* countWritten);
/* Non-zero: a NUL-terminated name was written. */
typedef int32_t(VEXLO_CALL* HostMessageNameFn)(HostContext, uint32_t id, int32_t secondKey,
                                               VexloWChar* buffer, int32_t capacity);
typedef int32_t(VEXLO_CALL* HostPanelControlFn)(HostContext, const VexloWChar* panelName,
                                                const VexloWChar* controlTag, int32_t valueKind,
                                                const void* value);
typedef int32_t(VEXLO_CALL* HostObjectSetDataFn)(HostContext, int32_t messageKind, uint32_t index,
                                                 const uint8_t* data, int32_t dataLength);
/* Non-zero: the values were encoded into data. */
typedef int32_t(VEXLO_CALL* HostObjectEncodeFn)(HostContext, int32_t messageKind, uint32_t index,
                                                const double* values, int32_t count, uint8_t* data,
                                                int32_t dataLength);
typedef int32_t(VEXLO_CALL* HostObjectEncodeRawFn)(HostContext, int32_t messageKind, uint32_t index,
                                                   const uint64_t* rawValues, int32_t count,
                                                   uint8_t* data, int32_t dataLength);

/* The layout is fixed by the host: 24 pointer-sized entries in this order. */
typedef struct HostFunctionTable {
  HostUnusedEntry hostEntry00;                   /* 0x00 stored, never called */
  HostValueAccessFn hostValueAccess;             /* 0x04 */
  HostTransmitMessageFn hostTransmitMessage;     /* 0x08 */
  HostPrintFn hostPrint;                         /* 0x0c */
  HostCommandFn hostCommand;                     /* 0x10 */
  HostUnusedEntry hostEntry14;                   /* 0x14 stored, never called */
  HostUnusedEntry hostEntry18;                   /* 0x18 neither stored nor called */
  HostObjectTransmitFn hostObjectTransmit;       /* 0x1c */
  HostFindObjectFn hostFindObject;               /* 0x20 */
  HostWindowPanelFn hostWindowPanel;             /* 0x24 */
  HostObjectInitFn hostObjectInit;               /* 0x28 */
  HostUnusedEntry hostEntry2C;                   /* 0x2c stored, never called */
  HostUnusedEntry hostEntry30;                   /* 0x30 stored, never called */
  HostUnusedEntry hostEntry34;                   /* 0x34 stored, never called */
  HostUnusedEntry hostEntry38;                   /* 0x38 stored, never called */
  HostUnusedEntry hostEntry3C;                   /* 0x3c stored, never called */
  HostObjectRawValuesFn hostObjectRawValues;     /* 0x40 */
  HostUnusedEntry hostEntry44;                   /* 0x44 stored, never called */
  HostObjectTransmitRawFn hostObjectTransmitRaw; /* 0x48 */
  HostMessageNameFn hostMessageName;             /* 0x4c */
  HostPanelControlFn hostPanelControl;           /* 0x50 */
  HostObjectSetDataFn hostObjectSetData;         /* 0x54 */
  HostObjectEncodeFn hostObjectEncode;           /* 0x58 */
  HostObjectEncodeRawFn hostObjectEncodeRaw;     /* 0x5c */
} HostFunctionTable;

/* The one list of the table's slots, X(slot, member, Stem) for the 15 entries that a host serves
 * (member's type is Host<Stem>Fn) and X(slot, member) for the 9 that the module must never call:
 * hosts fill their tables from it, declare their entries and name what they record. */
#define VEXLO_HOST_ENTRIES(X)                     \
  X(1, hostValueAccess, ValueAccess)              \
  X(2, hostTransmitMessage, TransmitMessage)      \
  X(3, hostPrint, Print)                          \
  X(4, hostCommand, Command)                      \
  X(7, hostObjectTransmit, ObjectTransmit)        \
  X(8, hostFindObject, FindObject)                \
  X(9, hostWindowPanel, WindowPanel)              \
  X(10, hostObjectInit, ObjectInit)               \
  X(16, hostObjectRawValues, ObjectRawValues)     \
  X(18, hostObjectTransmitRaw, ObjectTransmitRaw) \
  X(19, hostMessageName, MessageName)             \
  X(20, hostPanelControl, PanelControl)           \
  X(21, hostObjectSetData, ObjectSetData)         \
  X(22, hostObjectEncode, ObjectEncode)           \
  X(23, hostObjectEncodeRaw, ObjectEncodeRaw)
#define VEXLO_HOST_UNUSED_ENTRIES(X) \
  X(0, hostEntry00)                  \
  X(5, hostEntry14)                  \
  X(6, hostEntry18)                  \
  X(11, hostEntry2C)                 \
  X(12, hostEntry30)                 \
  X(13, hostEntry34)                 \
  X(14, hostEntry38)                 \
  X(15, hostEntry3C)                 \
  X(17, hostEntry44)

/* The host fixes this layout: entry n lies at n pointers, 0x00 to 0x5c in the 32-bit product. */
#define VEXLO_ASSERT_HOST_ENTRY(entry, slot)                                        \
  VEXLO_STATIC_ASSERT(offsetof(HostFunctionTable, entry) == (slot) * sizeof(void*), \
                      "HostFunctionTable." #entry)
VEXLO_ASSERT_HOST_ENTRY(hostEntry00, 0);
VEXLO_ASSERT_HOST_ENTRY(hostValueAccess, 1);
VEXLO_ASSERT_HOST_ENTRY(hostTransmitMessage, 2);
VEXLO_ASSERT_HOST_ENTRY(hostPrint, 3);
VEXLO_ASSERT_HOST_ENTRY(hostCommand, 4);
VEXLO_ASSERT_HOST_ENTRY(hostEntry14, 5);
VEXLO_ASSERT_HOST_ENTRY(hostEntry18, 6);
VEXLO_ASSERT_HOST_ENTRY(hostObjectTransmit, 7);
VEXLO_ASSERT_HOST_ENTRY(hostFindObject, 8);
VEXLO_ASSERT_HOST_ENTRY(hostWindowPanel, 9);
VEXLO_ASSERT_HOST_ENTRY(hostObjectInit, 10);
VEXLO_ASSERT_HOST_ENTRY(hostEntry2C, 11);
VEXLO_ASSERT_HOST_ENTRY(hostEntry30, 12);
VEXLO_ASSERT_HOST_ENTRY(hostEntry34, 13);
VEXLO_ASSERT_HOST_ENTRY(hostEntry38, 14);
VEXLO_ASSERT_HOST_ENTRY(hostEntry3C, 15);
VEXLO_ASSERT_HOST_ENTRY(hostObjectRawValues, 16);
VEXLO_ASSERT_HOST_ENTRY(hostEntry44, 17);
VEXLO_ASSERT_HOST_ENTRY(hostObjectTransmitRaw, 18);
VEXLO_ASSERT_HOST_ENTRY(hostMessageName, 19);
VEXLO_ASSERT_HOST_ENTRY(hostPanelControl, 20);
VEXLO_ASSERT_HOST_ENTRY(hostObjectSetData, 21);
VEXLO_ASSERT_HOST_ENTRY(hostObjectEncode, 22);
VEXLO_ASSERT_HOST_ENTRY(hostObjectEncodeRaw, 23);
#undef VEXLO_ASSERT_HOST_ENTRY
VEXLO_STATIC_ASSERT(sizeof(HostFunctionTable) == 24 * sizeof(void*), "HostFunctionTable");
/* The list names every slot once, at the place the struct has it. */
#define VEXLO_ASSERT_LISTED_ENTRY(slot, member, ...)                                 \
  VEXLO_STATIC_ASSERT(offsetof(HostFunctionTable, member) == (slot) * sizeof(void*), \
                      "VEXLO_HOST_ENTRIES: " #member);
VEXLO_HOST_ENTRIES(VEXLO_ASSERT_LISTED_ENTRY)
VEXLO_HOST_UNUSED_ENTRIES(VEXLO_ASSERT_LISTED_ENTRY)
#undef VEXLO_ASSERT_LISTED_ENTRY
#define VEXLO_COUNT_LISTED_ENTRY(...) +1
VEXLO_STATIC_ASSERT(0 VEXLO_HOST_ENTRIES(VEXLO_COUNT_LISTED_ENTRY)
                            VEXLO_HOST_UNUSED_ENTRIES(VEXLO_COUNT_LISTED_ENTRY) == 24,
                    "VEXLO_HOST_ENTRIES and VEXLO_HOST_UNUSED_ENTRIES list 24 slots");
#undef VEXLO_COUNT_LISTED_ENTRY
#if VEXLO_WIN32_LAYOUT
VEXLO_STATIC_ASSERT(offsetof(HostFunctionTable, hostObjectEncodeRaw) == 0x5c, "32-bit layout");
VEXLO_STATIC_ASSERT(sizeof(HostFunctionTable) == 0x60, "32-bit layout");
#endif

VEXLO_EXTERN_C_END

#endif
