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

/* Operation buffers exchanged with the host: little-endian, naturally aligned; pointers have the
 * width of the process (32 bits in the product). */

/* Codes 67 (value in) and 68 (value out). */
typedef struct IndexedNumberFrame {
  int32_t ElementIndex;
  uint8_t Padding[4]; /* never set */
  double Value;
} IndexedNumberFrame;

/* Codes 69 (text in) and 70 (text out, into an area of 1024 units). */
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
