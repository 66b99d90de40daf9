/*
 * Converts narrow texts into fixed areas and bounds the texts that come back in them.
 */
#include "host/text_area.h"

#include "platform/platform.h"

namespace vexlo {

int terminateTextArea(VexloWChar* area) {
  const int units = platformWideLengthBounded(area, kTextAreaUnits);
  if (units < kTextAreaUnits) return units;
  area[kTextAreaUnits - 1] = 0;
  return kTextAreaUnits - 1;
}

bool ansiToTextArea(const char* text, VexloWChar* area, const VexloWChar** converted) {
  *converted = nullptr;
  if (text == nullptr) return true;
  // Measured before anything is written, so a refused text leaves the area untouched: 1023 units
  // pass, 1024 do not.
  if (platformAnsiToWide(text, -1, nullptr, 0) > kTextAreaUnits - 1) return false;
  const int units = platformAnsiToWide(text, -1, area, kTextAreaUnits - 1);
  area[units] = 0;
  *converted = area;
  return true;
}

}  // namespace vexlo
