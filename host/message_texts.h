// Every text that the module itself prints in the host's output window.
#pragma once

#include "vexlo/abi.h"

#define VEXLO_TEXT_INVALID_START_DELAY "setStartDelay was passed an invalid value: %d\n"

#define VEXLO_TEXT_FAILED_WITH_ERROR VEXLO_W("%ls failed with error %d: %ls\n")
#define VEXLO_TEXT_ERROR VEXLO_W("Error %d: %ls\n")
// Printed in place of the system's text when the system has none for a code.
#define VEXLO_TEXT_NO_SYSTEM_TEXT VEXLO_W("(no system text for this error)")

// Panel, window and command texts that do not fit the 1024-unit conversion area are refused.
#define VEXLO_TEXT_OVERLONG_TEXT "%s was passed a text longer than %d UTF-16 units\n"

#define VEXLO_TEXT_INPOUT32_MISSING VEXLO_W("InpOut32.DLL is not installed!")

// Serial ports: the operation's name goes first in each message.
#define VEXLO_TEXT_INVALID_PORT(operation) \
  VEXLO_W(operation " was passed an invalid port number: %d\n")
#define VEXLO_TEXT_PORT_NOT_OPENED(operation) VEXLO_W(operation " port number %d was not opened\n")
// A send whose timeout ran out before every byte was written: the counts asked and written.
#define VEXLO_TEXT_SHORT_SEND VEXLO_W("KPX_RS232Send was asked to write %u bytes and wrote %u\n")
