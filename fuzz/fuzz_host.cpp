/*
 * One callback serves both directions through file-level state: a read copies out the scripted
 * units, a write records only its length. Installing the table leaves that state alone, so a
 * target scripts before each call into the module, or it would see the text and length of the
 * previous input.
 */
#include "fuzz/fuzz_host.h"

#include <cstdlib>
#include <cstring>

#include "host/host_services.h"
#include "platform/platform.h"
#include "vexlo/value_access.h"

namespace {

constexpr int kAreaUnits = VEXLO_TEXT_AREA_UNITS;

VexloWChar gScripted[kAreaUnits];
int gScriptedUnits = 0;
bool gTerminate = true;
int gSentUnits = -1;

int32_t VEXLO_CALL valueAccess(HostContext, int32_t code, uint32_t, void* buffer) {
  if (code == VEXLO_VALUE_GET_TEXT) {
    auto* area = static_cast<VexloWChar*>(buffer);
    std::memcpy(area, gScripted, static_cast<size_t>(gScriptedUnits) * sizeof(VexloWChar));
    // A text of exactly kAreaUnits units leaves no room, so it goes out unterminated even with
    // gTerminate set.
    if (gTerminate && gScriptedUnits < kAreaUnits) area[gScriptedUnits] = 0;
  } else if (code == VEXLO_VALUE_SET_TEXT) {
    gSentUnits = platformWideLengthBounded(static_cast<const VexloWChar*>(buffer), kAreaUnits);
    // A text sent to the host always ends within its area.
    if (gSentUnits >= kAreaUnits) std::abort();
  }
  return 0;
}

}  // namespace

void installFuzzHost() {
  HostFunctionTable table;
  std::memset(&table, 0, sizeof table);
  table.hostValueAccess = valueAccess;
  vexlo::storeHostServices(nullptr, &table);
}

void scriptFuzzHostText(const VexloWChar* units, int count, bool terminate) {
  gScriptedUnits = count < kAreaUnits ? count : kAreaUnits;
  // With a count of 0 nothing is copied, so `units` may be null.
  if (gScriptedUnits > 0) {
    std::memcpy(gScripted, units, static_cast<size_t>(gScriptedUnits) * sizeof(VexloWChar));
  }
  gTerminate = terminate;
  gSentUnits = -1;
}

int fuzzHostSentUnits() {
  return gSentUnits;
}
