/* Text to the host's output window. Narrow texts are in the process's ANSI code page (UTF-8 off
 * Windows); each operation ends in exactly one call of the host's print service. */
#ifndef VEXLO_OUTPUT_H
#define VEXLO_OUTPUT_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* Formatted texts longer than their 1023-unit buffer are cut to it. */
enum { VEXLO_FORMAT_BUFFER_UNITS = 1024 };

int outputAnsiText(const char* text, int length);
int outputPrintf(const char* format, ...);
int outputPrintfLine(const char* format, ...);
int outputPrintfW(const VexloWChar* format, ...);
int outputPrintfLineW(const VexloWChar* format, ...);
/* Prints the calling thread's last system error with the system's text for it. */
void reportLastError(const VexloWChar* operationName);

VEXLO_EXTERN_C_END

#endif
