/* Panels, windows and commands of the host. Each narrow function converts its texts from the
 * ANSI code page into UTF-16; a text that needs more than 1023 units is refused: the host is not
 * called, a line is printed and 0 returned. Each W twin passes its arguments unchanged. All
 * return the host's result. */
#ifndef VEXLO_OTHER_SERVICES_H
#define VEXLO_OTHER_SERVICES_H

#include "abi.h"

VEXLO_EXTERN_C_BEGIN

/* Value kind 4: the value is a zero-terminated text (narrow here, UTF-16 for the W twin). Every
 * other kind's value pointer reaches the host unchanged and unread. */
enum { VEXLO_PANEL_VALUE_TEXT = 4 };

int32_t setPanelControlValue(const char* panelName, const char* controlTag, int32_t valueKind,
                             const void* value);
int32_t setPanelControlValueW(const VexloWChar* panelName, const VexloWChar* controlTag,
                              int32_t valueKind, const void* value);

int32_t windowPanelRequest(const char* windowName, const char* panelName);
int32_t windowPanelRequestW(const VexloWChar* windowName, const VexloWChar* panelName);

/* The host's response (at most 1023 units) comes back in the ANSI code page, terminated. A
 * positive responseCapacity is the size of response in bytes and bounds the copy; with 0 or
 * below the buffer must hold the whole response and a zero byte: 1024 bytes in a single-byte
 * code page, 2047 in a double-byte one, 3070 in UTF-8. */
int32_t sendCommand(const char* command, char* response, int32_t responseCapacity);
/* response: an area of capacity UTF-16 units that the host fills. */
int32_t sendCommandW(const VexloWChar* command, VexloWChar* response, int32_t capacity);

VEXLO_EXTERN_C_END

#endif
