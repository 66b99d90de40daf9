/*
 * Reads and writes object values, transmit signals and numbered requests through the host's single
 * value-access service. Every call ends in valueAccess with an operation code, an index and a
 * buffer whose layout depends on the code, such as a plain number, a text area or a frame. Number
 * and signal setters return the service's own result, number getters return what the host wrote
 * into the buffer, and the text functions return lengths. Bytes with control characters travel as
 * hex text, which setValueText encodes and getValueText decodes.
 */
#include "vexlo/value_access.h"

#include <cstdint>

#include "host/hex_text.h"
#include "host/host_services.h"
#include "host/text_area.h"
#include "platform/platform.h"

using vexlo::decodeHexText;
using vexlo::encodeHexText;
using vexlo::hostContext;
using vexlo::hostIndexOf;
using vexlo::hostServices;
using vexlo::isHexText;
using vexlo::kTextAreaUnits;
using vexlo::terminateTextArea;

namespace {

// Before the host has lent its service there is nothing to reach; buffers keep their presets.
int32_t valueAccess(int32_t code, uint32_t index, void* buffer) {
  if (hostServices.hostValueAccess == nullptr) return 0;
  return hostServices.hostValueAccess(hostContext, code, index, buffer);
}

int32_t accessObject(int32_t code, ObjectIndex object, void* buffer) {
  return valueAccess(code, hostIndexOf(object), buffer);
}

// The service's return value is dropped; the answer is what the host wrote into the buffer, or 0
// if it wrote nothing.
int32_t requestWithResult(int32_t code, uint32_t index) {
  int32_t result = 0;
  valueAccess(code, index, &result);
  return result;
}

int32_t requestFrame(int32_t code, int32_t argument) {
  HostRequestFrame frame;
  frame.Argument = argument;
  // Preset so that a host that writes nothing yields 0, not stack contents.
  frame.Result = 0;
  valueAccess(code, 0u, &frame);
  return frame.Result;
}

int32_t setSignal(ObjectIndex object, TxSetSignalFrame* frame) {
  return accessObject(VEXLO_TX_SET_SIGNAL, object, frame);
}

}  // namespace

double getValue(ObjectIndex object) {
  // Preset so that a host that writes nothing yields 0.0, not stack contents.
  double value = 0.0;
  accessObject(VEXLO_VALUE_GET_NUMBER, object, &value);
  return value;
}

double getValueAt(ObjectIndex object, int32_t element) {
  // Element 0 takes the plain request, so the host gets a bare double for it and a frame with the
  // index for any other element.
  if (element == 0) return getValue(object);
  IndexedNumberFrame frame;
  frame.ElementIndex = element;
  frame.Value = 0.0;
  accessObject(VEXLO_VALUE_GET_NUMBER_AT, object, &frame);
  return frame.Value;
}

int32_t setValue(ObjectIndex object, double value) {
  return accessObject(VEXLO_VALUE_SET_NUMBER, object, &value);
}

int32_t setValueAt(ObjectIndex object, int32_t element, double value) {
  if (element == 0) return setValue(object, value);
  IndexedNumberFrame frame;
  frame.ElementIndex = element;
  frame.Value = value;
  return accessObject(VEXLO_VALUE_SET_NUMBER_AT, object, &frame);
}

int32_t getValueText(ObjectIndex object, char* buffer, int32_t size) {
  VexloWChar area[kTextAreaUnits];
  // A host that writes nothing leaves an empty text.
  area[0] = 0;
  accessObject(VEXLO_VALUE_GET_TEXT, object, area);
  const int units = terminateTextArea(area);
  // Decoded bytes may include zeros and no terminator is added here, so the caller must go by the
  // returned count.
  if (isHexText(area, units)) {
    // A positive size bounds the decoded bytes too; otherwise the 510 bytes of a full area fit.
    const int capacity = size > 0 ? size : VEXLO_HEX_TEXT_MAX_BYTES;
    return decodeHexText(area, units, reinterpret_cast<uint8_t*>(buffer), capacity);
  }
  // A positive size leaves out the terminator: with size 10 up to 10 bytes are placed, and the
  // zero may land in buffer[10]. Otherwise the text is cut at 1023 bytes, so 1024 are enough.
  if (size <= 0) {
    size = platformWideToAnsi(area, units, nullptr, 0);
    if (size > kTextAreaUnits - 1) size = kTextAreaUnits - 1;
  }
  const int placed = platformWideToAnsi(area, units, buffer, size);
  buffer[placed] = 0;
  return placed;
}

int32_t setValueText(ObjectIndex object, const char* data, int32_t length) {
  VexloWChar area[kTextAreaUnits];
  if (length > 0) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    bool hasControlByte = false;
    // Unsigned, so that bytes from 128 up do not count as control bytes: 0xE4 would be -28 as a
    // signed char. A single tab or newline is enough to choose hex.
    for (int32_t k = 0; k < length && !hasControlByte; ++k) hasControlByte = bytes[k] < 32;
    if (hasControlByte) {
      // More than a full area carries is cut to 510 bytes; the result tells the caller so.
      const int count = length < VEXLO_HEX_TEXT_MAX_BYTES ? length : VEXLO_HEX_TEXT_MAX_BYTES;
      encodeHexText(bytes, count, area);
      accessObject(VEXLO_VALUE_SET_TEXT, object, area);
      return count;
    }
  }
  // A positive length above 1023 keeps 1023 units, all that an area holds.
  const int keep = length > 0 && length < kTextAreaUnits - 1 ? length : kTextAreaUnits - 1;
  // The -1 converts up to the terminator, so data must end in a zero byte even when length is
  // positive.
  const int units = platformAnsiToWide(data, -1, area, keep);
  area[units] = 0;
  accessObject(VEXLO_VALUE_SET_TEXT, object, area);
  // The result counts the whole text, not the part sent: "abcdef" with length 4 sends "abcd" and
  // returns 6.
  int32_t byteLength = 0;
  while (data[byteLength] != 0) ++byteLength;
  return byteLength;
}

// The area must hold 1024 units. It is not preset, so if the host writes nothing its former
// contents are measured.
int32_t getValueTextW(ObjectIndex object, VexloWChar* text) {
  accessObject(VEXLO_VALUE_GET_TEXT, object, text);
  return terminateTextArea(text);
}

int32_t getValueTextAt(ObjectIndex object, int32_t element, VexloWChar* text) {
  IndexedTextFrame frame;
  frame.ElementIndex = element;
  frame.Text = text;
  accessObject(VEXLO_VALUE_GET_TEXT_AT, object, &frame);
  return terminateTextArea(text);
}

int32_t setValueTextAt(ObjectIndex object, int32_t element, const VexloWChar* text) {
  IndexedTextFrame frame;
  frame.ElementIndex = element;
  // The host only reads the text of this code.
  frame.Text = const_cast<VexloWChar*>(text);
  accessObject(VEXLO_VALUE_SET_TEXT_AT, object, &frame);
  return platformWideLength(text);
}

int32_t setTxSignalDouble(ObjectIndex object, int32_t signal, double value) {
  TxSetSignalFrame frame;
  frame.Signal = signal;
  frame.Form = VEXLO_SIGNAL_FORM_DOUBLE;
  frame.Value.Double = value;
  return setSignal(object, &frame);
}

// The value travels as a 64-bit integer, so 9007199254740993 stays exact where a double would
// round it to 9007199254740992.
int32_t setTxSignalInteger(ObjectIndex object, int32_t signal, int64_t value) {
  TxSetSignalFrame frame;
  frame.Signal = signal;
  frame.Form = VEXLO_SIGNAL_FORM_INTEGER;
  frame.Value.Integer = value;
  return setSignal(object, &frame);
}

int32_t setTxSignalNoValue(ObjectIndex object) {
  TxSetSignalFrame frame;
  // Only the form is set; the frame's other fields carry nothing for the host to use.
  frame.Form = VEXLO_SIGNAL_FORM_NONE;
  return setSignal(object, &frame);
}

int32_t hostRequest600(void) {
  return requestWithResult(VEXLO_HOST_REQUEST_600, 0u);
}

int32_t hostRequest601(ObjectIndex object) {
  return requestWithResult(VEXLO_HOST_REQUEST_601, hostIndexOf(object));
}

int32_t hostRequest602(int32_t argument) {
  return requestFrame(VEXLO_HOST_REQUEST_602, argument);
}

int32_t hostRequest603(int32_t firstArgument, int32_t secondArgument) {
  HostRequestPairFrame frame;
  frame.FirstArgument = firstArgument;
  frame.SecondArgument = secondArgument;
  frame.Result = 0;
  valueAccess(VEXLO_HOST_REQUEST_603, 0u, &frame);
  return frame.Result;
}

// The caller's pointer is itself the buffer, so what it points to must suit this code.
int32_t hostRequest604(void* pointer) {
  return valueAccess(VEXLO_HOST_REQUEST_604, 0u, pointer);
}

int32_t hostRequest605(void* pointer) {
  return valueAccess(VEXLO_HOST_REQUEST_605, 0u, pointer);
}

int32_t hostRequest606(int32_t argument) {
  return requestFrame(VEXLO_HOST_REQUEST_606, argument);
}

int32_t hostRequest607(ObjectIndex object) {
  return requestWithResult(VEXLO_HOST_REQUEST_607, hostIndexOf(object));
}

int32_t hostRequest34(void) {
  return valueAccess(VEXLO_HOST_REQUEST_34, 0u, nullptr);
}

int32_t hostRequest35(void) {
  return valueAccess(VEXLO_HOST_REQUEST_35, 0u, nullptr);
}
