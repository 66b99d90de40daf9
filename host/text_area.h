// Fixed areas of 1024 UTF-16 units in which texts travel to and from the host.
#pragma once

#include "vexlo/abi.h"
#include "vexlo/value_access.h"

namespace vexlo {

constexpr int kTextAreaUnits = VEXLO_TEXT_AREA_UNITS;

// Length of the text that the host left in an area of 1024 units. An area without a terminator
// is cut at 1023 units, so that it is never read past its end.
int terminateTextArea(VexloWChar* area);

// Converts a narrow text into `area`, terminated. A null text stays null. Returns false when the
// text needs more than 1023 units; the area is then not used.
bool ansiToTextArea(const char* text, VexloWChar* area, const VexloWChar** converted);

}  // namespace vexlo
