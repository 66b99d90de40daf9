/* Values of host objects through the host's value-access service: numbers, texts, elements of
 * arrays, signals of transmit objects and numbered requests that only the host gives a meaning.
 * Every function makes exactly one call of the service and returns what the host wrote into its
 * buffer, or the service's own result. */
#ifndef VEXLO_VALUE_ACCESS_H
#define VEXLO_VALUE_ACCESS_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* A host text area: at most 1023 UTF-16 units and a terminator. */
enum { VEXLO_TEXT_AREA_UNITS = 1024 };
/* The longest byte data that the hex text form ("#0x" and two digits per byte) carries. */
enum { VEXLO_HEX_TEXT_MAX_BYTES = 510 };

/* What a code's buffer argument is. The frames below are little-endian and naturally aligned;
 * pointers in them have the width of the process (32 bits in the product). */
typedef enum VexloValueFrame {
  VEXLO_FRAME_NONE,           /* null: the code carries no buffer */
  VEXLO_FRAME_POINTER,        /* the user logic's own pointer, passed through unread */
  VEXLO_FRAME_NUMBER,         /* one double */
  VEXLO_FRAME_INTEGER,        /* one int32 result */
  VEXLO_FRAME_TEXT_AREA,      /* VEXLO_TEXT_AREA_UNITS UTF-16 units, zero-terminated */
  VEXLO_FRAME_INDEXED_NUMBER, /* IndexedNumberFrame */
  VEXLO_FRAME_INDEXED_TEXT,   /* IndexedTextFrame */
  VEXLO_FRAME_TX_SIGNAL,      /* TxSetSignalFrame */
  VEXLO_FRAME_REQUEST,        /* HostRequestFrame */
  VEXLO_FRAME_REQUEST_PAIR    /* HostRequestPairFrame */
} VexloValueFrame;

/* Every operation code that the module sends through hostValueAccess, with its buffer:
 * X(name, code, frame). A host that serves them builds its table from this list. */
#define VEXLO_VALUE_ACCESS_OPERATIONS(X)                       \
  X(VEXLO_VALUE_SET_NUMBER, 0, VEXLO_FRAME_NUMBER)             \
  X(VEXLO_VALUE_GET_NUMBER, 1, VEXLO_FRAME_NUMBER)             \
  X(VEXLO_NETWORK_REQUEST_16, 16, VEXLO_FRAME_NONE)            \
  X(VEXLO_NETWORK_REQUEST_21, 21, VEXLO_FRAME_POINTER)         \
  X(VEXLO_VALUE_SET_TEXT, 23, VEXLO_FRAME_TEXT_AREA)           \
  X(VEXLO_VALUE_GET_TEXT, 24, VEXLO_FRAME_TEXT_AREA)           \
  X(VEXLO_HOST_REQUEST_34, 34, VEXLO_FRAME_NONE)               \
  X(VEXLO_HOST_REQUEST_35, 35, VEXLO_FRAME_NONE)               \
  X(VEXLO_JOB_GET_INT_36, 36, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_GET_INT_37, 37, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_GET_INT_38, 38, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_GET_INT_39, 39, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_GET_DOUBLE_40, 40, VEXLO_FRAME_NUMBER)           \
  X(VEXLO_JOB_GET_INT_41, 41, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_GET_INT_42, 42, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_GET_INT_43, 43, VEXLO_FRAME_INTEGER)             \
  X(VEXLO_JOB_REQUEST_44, 44, VEXLO_FRAME_NONE)                \
  X(VEXLO_JOB_REQUEST_45, 45, VEXLO_FRAME_NONE)                \
  X(VEXLO_JOB_REQUEST_46, 46, VEXLO_FRAME_NONE)                \
  X(VEXLO_TX_SET_SIGNAL, 66, VEXLO_FRAME_TX_SIGNAL)            \
  X(VEXLO_VALUE_SET_NUMBER_AT, 67, VEXLO_FRAME_INDEXED_NUMBER) \
  X(VEXLO_VALUE_GET_NUMBER_AT, 68, VEXLO_FRAME_INDEXED_NUMBER) \
  X(VEXLO_VALUE_SET_TEXT_AT, 69, VEXLO_FRAME_INDEXED_TEXT)     \
  X(VEXLO_VALUE_GET_TEXT_AT, 70, VEXLO_FRAME_INDEXED_TEXT)     \
  X(VEXLO_HOST_REQUEST_600, 600, VEXLO_FRAME_INTEGER)          \
  X(VEXLO_HOST_REQUEST_601, 601, VEXLO_FRAME_INTEGER)          \
  X(VEXLO_HOST_REQUEST_602, 602, VEXLO_FRAME_REQUEST)          \
  X(VEXLO_HOST_REQUEST_603, 603, VEXLO_FRAME_REQUEST_PAIR)     \
  X(VEXLO_HOST_REQUEST_604, 604, VEXLO_FRAME_POINTER)          \
  X(VEXLO_HOST_REQUEST_605, 605, VEXLO_FRAME_POINTER)          \
  X(VEXLO_HOST_REQUEST_606, 606, VEXLO_FRAME_REQUEST)          \
  X(VEXLO_HOST_REQUEST_607, 607, VEXLO_FRAME_INTEGER)

typedef enum VexloValueAccessCode {
#define VEXLO_VALUE_ACCESS_CODE(name, code, frame) name = code,
  VEXLO_VALUE_ACCESS_OPERATIONS(VEXLO_VALUE_ACCESS_CODE)
#undef VEXLO_VALUE_ACCESS_CODE
} VexloValueAccessCode;

/* VEXLO_VALUE_SET_NUMBER_AT (value in) and VEXLO_VALUE_GET_NUMBER_AT (value out). */
typedef struct IndexedNumberFrame {
  int32_t ElementIndex;
  uint8_t Padding[4]; /* never set */
  double Value;
} IndexedNumberFrame;

/* VEXLO_VALUE_SET_TEXT_AT (text in) and VEXLO_VALUE_GET_TEXT_AT (text out, into an area of
 * 1024 units). */
typedef struct IndexedTextFrame {
  int32_t ElementIndex;
  VexloWChar* Text;
} IndexedTextFrame;

enum {
  VEXLO_SIGNAL_FORM_DOUBLE = 0,
  VEXLO_SIGNAL_FORM_INTEGER = 1,
  VEXLO_SIGNAL_FORM_NONE = 2 /* neither signal nor value is set */
};

/* Code 66. */
typedef struct TxSetSignalFrame {
  int32_t Signal;
  int32_t Form;
  union {
    double Double;
    int64_t Integer;
  } Value;
} TxSetSignalFrame;

/* Codes 602 and 606. */
typedef struct HostRequestFrame {
  int32_t Argument;
  int32_t Result;
} HostRequestFrame;

/* Code 603. */
typedef struct HostRequestPairFrame {
  int32_t FirstArgument;
  int32_t SecondArgument;
  int32_t Result;
} HostRequestPairFrame;

/* The host reads these layouts; they hold on every target. */
VEXLO_STATIC_ASSERT(offsetof(IndexedNumberFrame, Value) == 8, "IndexedNumberFrame");
VEXLO_STATIC_ASSERT(sizeof(IndexedNumberFrame) == 16, "IndexedNumberFrame");
VEXLO_STATIC_ASSERT(offsetof(IndexedTextFrame, Text) == sizeof(void*), "IndexedTextFrame");
VEXLO_STATIC_ASSERT(sizeof(IndexedTextFrame) == 2 * sizeof(void*), "IndexedTextFrame");
VEXLO_STATIC_ASSERT(offsetof(TxSetSignalFrame, Form) == 4, "TxSetSignalFrame");
VEXLO_STATIC_ASSERT(offsetof(TxSetSignalFrame, Value) == 8, "TxSetSignalFrame");
VEXLO_STATIC_ASSERT(sizeof(TxSetSignalFrame) == 16, "TxSetSignalFrame");
VEXLO_STATIC_ASSERT(offsetof(HostRequestFrame, Result) == 4, "HostRequestFrame");
VEXLO_STATIC_ASSERT(sizeof(HostRequestFrame) == 8, "HostRequestFrame");
VEXLO_STATIC_ASSERT(offsetof(HostRequestPairFrame, Result) == 8, "HostRequestPairFrame");
VEXLO_STATIC_ASSERT(sizeof(HostRequestPairFrame) == 12, "HostRequestPairFrame");
#if VEXLO_WIN32_LAYOUT
VEXLO_STATIC_ASSERT(offsetof(IndexedTextFrame, Text) == 4, "32-bit layout");
VEXLO_STATIC_ASSERT(sizeof(IndexedTextFrame) == 8, "32-bit layout");
#endif
VEXLO_STATIC_ASSERT(3 + 2 * VEXLO_HEX_TEXT_MAX_BYTES == VEXLO_TEXT_AREA_UNITS - 1,
                    "the hex text form of the longest data fills a text area");

/* Element 0 of the number functions is the object's whole value (codes 0 and 1). */
double getValue(ObjectIndex object);
double getValueAt(ObjectIndex object, int32_t element);
int32_t setValue(ObjectIndex object, double value);
int32_t setValueAt(ObjectIndex object, int32_t element, double value);

/* Reads the object's text in the ANSI code page. A text in the hex text form is decoded instead:
 * its bytes are stored without a terminator and their count returned. With a positive size the
 * buffer must hold size + 1 bytes and at most size bytes (plus a terminator for plain text) are
 * written; with a size of 0 or below it must hold 1024 bytes. Returns the bytes placed. */
int32_t getValueText(ObjectIndex object, char* buffer, int32_t size);
/* Writes byte data: when any of the first length bytes is below 32 they travel in the hex text
 * form (at most 510 bytes; returns the bytes sent). Otherwise data is a zero-terminated text, cut
 * to a positive length and to 1023 units; returns its whole length in bytes. */
int32_t setValueText(ObjectIndex object, const char* data, int32_t length);

/* The UTF-16 twins pass texts unchanged. A text buffer that the host fills must hold 1024 units;
 * it always comes back terminated. Each returns the text's length in units. */
int32_t getValueTextW(ObjectIndex object, VexloWChar* text);
int32_t getValueTextAt(ObjectIndex object, int32_t element, VexloWChar* text);
int32_t setValueTextAt(ObjectIndex object, int32_t element, const VexloWChar* text);

/* Signals of a transmit object. */
int32_t setTxSignalDouble(ObjectIndex object, int32_t signal, double value);
int32_t setTxSignalInteger(ObjectIndex object, int32_t signal, int64_t value);
int32_t setTxSignalNoValue(ObjectIndex object);

/* Numbered requests whose arguments and results belong to the host; results that the host leaves
 * unwritten read as 0. */
int32_t hostRequest600(void);
int32_t hostRequest601(ObjectIndex object);
int32_t hostRequest602(int32_t argument);
int32_t hostRequest603(int32_t firstArgument, int32_t secondArgument);
int32_t hostRequest604(void* pointer);
int32_t hostRequest605(void* pointer);
int32_t hostRequest606(int32_t argument);
int32_t hostRequest607(ObjectIndex object);
int32_t hostRequest34(void);
int32_t hostRequest35(void);

VEXLO_EXTERN_C_END

#endif
