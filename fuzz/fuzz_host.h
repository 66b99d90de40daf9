// A minimal host for fuzz targets. Its value-access service fills read areas with the text that
// the target scripted (possibly without a terminator, never more than an area holds) and aborts
// when the module sends a text that is not terminated within an area.
#pragma once

#include <cstdint>

#include "vexlo/abi.h"

// Installs the stand-in as the module's host.
void installFuzzHost();
// The text that the next read receives: `count` units, terminated when `terminate` is set and
// there is room; cut to the VEXLO_TEXT_AREA_UNITS units of an area.
void scriptFuzzHostText(const VexloWChar* units, int count, bool terminate);
// Length in units of the last text that the module sent, or -1.
int fuzzHostSentUnits();
