/*
 * Passes panel, window and command requests from user logic to the host. Each narrow form converts
 * its texts into areas on the stack and calls its wide form, which looks up the host service and
 * returns 0 when there is none. The converted pointers lead into those areas, so they are valid
 * only until the narrow form returns. A null text is passed on as null, while an overlong one ends
 * the call with 0 before the host is asked.
 */
#include "vexlo/other_services.h"

#include "host/host_services.h"
#include "host/message_texts.h"
#include "host/text_area.h"
#include "platform/platform.h"
#include "vexlo/output.h"

using vexlo::ansiToTextArea;
using vexlo::hostContext;
using vexlo::hostServices;
using vexlo::kTextAreaUnits;
using vexlo::terminateTextArea;

namespace {

// A cut name or command could reach the wrong panel or do something else, so overlong texts are
// refused rather than cut.
bool refuseOverlong(const char* operation) {
  outputPrintf(VEXLO_TEXT_OVERLONG_TEXT, operation, kTextAreaUnits - 1);
  return false;
}

// The second operand runs only when the conversion fails; it prints the message and yields false,
// so callers need a single test.
bool convert(const char* operation, const char* text, VexloWChar* area,
             const VexloWChar** converted) {
  return ansiToTextArea(text, area, converted) || refuseOverlong(operation);
}

}  // namespace

int32_t setPanelControlValue(const char* panelName, const char* controlTag, int32_t valueKind,
                             const void* value) {
  VexloWChar panelArea[kTextAreaUnits];
  VexloWChar tagArea[kTextAreaUnits];
  VexloWChar valueArea[kTextAreaUnits];
  const VexloWChar* panel = nullptr;
  const VexloWChar* tag = nullptr;
  const void* passed = value;
  // The first refused text stops the chain, so one call prints at most one message.
  if (!convert("setPanelControlValue", panelName, panelArea, &panel) ||
      !convert("setPanelControlValue", controlTag, tagArea, &tag)) {
    return 0;
  }
  // Only the text kind is converted; for any other kind the caller's pointer goes to the host as
  // it is.
  if (valueKind == VEXLO_PANEL_VALUE_TEXT) {
    const VexloWChar* text = nullptr;
    if (!convert("setPanelControlValue", static_cast<const char*>(value), valueArea, &text)) {
      return 0;
    }
    passed = text;
  }
  return setPanelControlValueW(panel, tag, valueKind, passed);
}

int32_t setPanelControlValueW(const VexloWChar* panelName, const VexloWChar* controlTag,
                              int32_t valueKind, const void* value) {
  if (hostServices.hostPanelControl == nullptr) return 0;
  return hostServices.hostPanelControl(hostContext, panelName, controlTag, valueKind, value);
}

int32_t windowPanelRequest(const char* windowName, const char* panelName) {
  VexloWChar windowArea[kTextAreaUnits];
  VexloWChar panelArea[kTextAreaUnits];
  const VexloWChar* window = nullptr;
  const VexloWChar* panel = nullptr;
  if (!convert("windowPanelRequest", windowName, windowArea, &window) ||
      !convert("windowPanelRequest", panelName, panelArea, &panel)) {
    return 0;
  }
  return windowPanelRequestW(window, panel);
}

int32_t windowPanelRequestW(const VexloWChar* windowName, const VexloWChar* panelName) {
  if (hostServices.hostWindowPanel == nullptr) return 0;
  return hostServices.hostWindowPanel(hostContext, windowName, panelName);
}

int32_t sendCommand(const char* command, char* response, int32_t responseCapacity) {
  VexloWChar commandArea[kTextAreaUnits];
  VexloWChar responseArea[kTextAreaUnits];
  const VexloWChar* converted = nullptr;
  if (!convert("sendCommand", command, commandArea, &converted)) {
    // No stale text from an earlier call is left for the caller to read.
    response[0] = 0;
    return 0;
  }
  // A service that writes nothing leaves an empty response.
  responseArea[0] = 0;
  const int32_t result = sendCommandW(converted, responseArea, kTextAreaUnits);
  const int units = terminateTextArea(responseArea);
  // A positive third argument is the size of the caller's buffer and bounds the copy.
  int bytes = platformWideToAnsi(responseArea, units, nullptr, 0);
  // One byte is kept for the terminator: with a capacity of 8, a 20-byte response is cut to 7
  // bytes and the zero goes to response[7]. With a zero or negative capacity the whole response is
  // copied, so the buffer must hold it and its terminator.
  if (responseCapacity > 0 && bytes > responseCapacity - 1) bytes = responseCapacity - 1;
  const int placed = platformWideToAnsi(responseArea, units, response, bytes);
  response[placed] = 0;
  return result;
}

int32_t sendCommandW(const VexloWChar* command, VexloWChar* response, int32_t capacity) {
  if (hostServices.hostCommand == nullptr) return 0;
  return hostServices.hostCommand(hostContext, command, response, capacity);
}
