/*
 * Receives the host's calls and passes them to the user handlers. Init stores the host services
 * and binds the catalogue; BeforeStarted then opens a run, and Started and Main call their
 * handlers only if waitForStartDeadline returns true. Ticks, keys, messages and error events go
 * through deliverThroughGate instead.
 */
#include "vexlo/entry_points.h"

#include "database/binding.h"
#include "host/host_services.h"
#include "shell/event_dispatch.h"
#include "shell/start_gate.h"
#include "shell/stop_request.h"
#include "vexlo/ports.h"
#include "vexlo/user_handlers.h"

namespace {
// Adapts the host's arguments to userKeyPress: the key is cut to 16 bits and two flag bits become
// separate 0 or 1 values, so keyFlags 2 gives 0 and 1.
void deliverKeyPress(int32_t key, int32_t keyFlags) {
  userKeyPress(static_cast<uint16_t>(key), (keyFlags & 1) != 0 ? 1 : 0,
               (keyFlags & 2) != 0 ? 1 : 0);
}
}  // namespace

void VEXLO_CALL KPXVexloExtensionInit(HostContext context, HostFunctionTable* table) {
  vexlo::storeHostServices(context, table);
  vexlo::bindCatalogue();
}

void VEXLO_CALL KPXVexloExtensionProcessMs(int32_t value) {
  vexlo::deliverThroughGate<userProcessMs>(value);
}

int VEXLO_CALL KPXVexloExtensionBeforeStarted(void) {
  // A run begins here, so the stop of the one before ends here: userBeforeStarted reads 0.
  vexlo::clearStopRequest();
  userBeforeStarted();
  // Armed after userBeforeStarted has returned, before Started and Main wait on it.
  vexlo::armStartDeadline();
  return 1;
}

void VEXLO_CALL KPXVexloExtensionStarted(void) {
  if (vexlo::waitForStartDeadline()) userStarted();
}

// The stop is requested first, so userStopped already runs under it; the serial ports are closed
// last, after the handler has returned.
void VEXLO_CALL KPXVexloExtensionStopped(void) {
  vexlo::requestStop();
  userStopped();
  KPX_RS232CloseAll();
}

void VEXLO_CALL KPXVexloExtensionKeyPress(int32_t key, int32_t keyFlags) {
  vexlo::deliverThroughGate<deliverKeyPress>(key, keyFlags);
}

void VEXLO_CALL KPXVexloExtensionMain(int32_t) {
  if (vexlo::waitForStartDeadline()) userMain();
}

void VEXLO_CALL KPXVexloExtensionErrorFrame(int32_t a, int32_t b, int32_t c, int32_t d) {
  vexlo::deliverThroughGate<userErrorFrame>(a, b, c, d);
}

void VEXLO_CALL KPXVexloExtensionErrorState(int32_t a, int32_t b, int32_t c, int32_t d) {
  vexlo::deliverThroughGate<userErrorState>(a, b, c, d);
}

void VEXLO_CALL KPXVexloExtensionEveryMessage(int32_t network, uint32_t id, int64_t hostValue64,
                                              int32_t hostValue32, int32_t dataLength,
                                              uint32_t flags, const uint8_t* data) {
  vexlo::deliverThroughGate<vexlo::dispatchMessage>(network, id, hostValue64, hostValue32,
                                                    dataLength, flags, data);
}

// Reports both numbers without comparing them. The two pointers must be valid, as they are written
// unchecked.
int VEXLO_CALL KPXVexloAPIVersionCheck(int32_t* hostVersion, int32_t* moduleVersion) {
  *hostVersion = VEXLO_HOST_INTERFACE_VERSION;
  *moduleVersion = VEXLO_MODULE_INTERFACE_VERSION;
  return 1;
}

void VEXLO_CALL KPXVexloExtensionProcessGUI(void) {
  vexlo::deliverThroughGate<userProcessGUI>();
}
