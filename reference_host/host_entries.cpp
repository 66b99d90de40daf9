// The 24 services of the host's table, backed by the project database.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "candump.h"
#include "console.h"
#include "host_state.h"
#include "network_interfaces.h"
#include "signal_packing.h"
#include "text.h"

namespace {
// Makes hostSendFrame treat the identifier as extended even when its value would fit in 11 bits.
const uint32_t kExtendedFlag = 0x20;
// Makes hostSendFrame write an FD frame even when the data is short enough for a classic one.
const uint32_t kLongFormatFlag = 0x1000;
// Limit in UTF-16 units for texts that come without a capacity: those in operation buffers and
// panel controls.
const int kTextUnits = 1024;
// Largest data length that hostSendFrame accepts: 4096 passes, 4097 is refused.
const int kMaxFrameBytes = 4096;

// Operation buffers of the value-access service, in the layout of the module's process.
struct IndexedNumberFrame {
  // With `padding` after it, `value` lies at offset 8 whether a double is aligned to 4 or to 8
  // bytes. Without the padding, a 32-bit build could place it at offset 4.
  int32_t element;
  int32_t padding;
  double value;
};
// The layout follows the pointer size: with 4-byte pointers `text` lies at offset 4.
struct IndexedTextFrame {
  int32_t element;
  VexloWChar* text;
};
// `form` selects the union member: 0 reads `number` as a physical value, 1 reads `integer` as a
// raw value, and 2 means no signal, so neither is read.
struct TxSetSignalFrame {
  int32_t signal;
  int32_t form;
  union {
    double number;
    uint64_t integer;
  } value;
};
// Buffer of codes 602 and 606. The host writes only `result`, at offset 4.
struct RequestFrame1 {
  int32_t argument;
  int32_t result;
};
// Buffer of code 603, where two arguments come first and `result` lies at offset 8.
struct RequestFrame2 {
  int32_t first;
  int32_t second;
  int32_t result;
};

// The attribute lets the compiler check the arguments against the pattern, as it does for printf.
// It needs a separate declaration because GCC rejects it in this position on a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  // Output beyond 511 characters is cut, including whatever the pattern places after a long
  // argument. Text that must stay whole has to be appended outside the call.
  char text[512];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

void fault(const std::string& what) {
  hostState().faults++;
  consoleNote("fault: " + what);
}

// Each served entry calls this first and returns 0 on false, before it takes the lock or looks at
// its other arguments.
bool checkContext(HostContext context, const char* entry) {
  if (context == &hostState()) return true;
  fault(format("%s was called with HostContext %p, not the host's %p", entry, context,
               static_cast<void*>(&hostState())));
  return false;
}

// Callers build the line before this check, so their formatting runs, and needs valid arguments,
// even when tracing is off.
void trace(const std::string& line) {
  if (hostState().trace) consoleTrace(line);
}

// "2042 DB_Trigger_Velmo", or the bare number for an index that names nothing.
std::string describeIndex(uint32_t index) {
  // This function must not lock the host's mutex: messageOrNote and hostObjectInit call it while
  // they hold it.
  HostObject* object = findObjectByIndex(hostState().db, index);
  return object ? format("%u %s", index, object->name.c_str()) : format("%u (no object)", index);
}

std::string describeNetwork(int32_t network) {
  HostObject* object = findNetwork(hostState().db, network);
  return object ? format("%d (%s)", network, object->name.c_str())
                : format("%d (no network)", network);
}

// Shows at most 64 values: 70 values give the first 64 and then ", ...]". A null pointer gives
// "null" whatever the count, and a count of zero or less gives "[]".
std::string listDoubles(const double* values, int count) {
  if (values == nullptr) return "null";
  std::string out = "[";
  for (int i = 0; i < count && i < 64; ++i) out += format(i ? ", %g" : "%g", values[i]);
  return out + (count > 64 ? ", ...]" : "]");
}

std::string listRaws(const uint64_t* raws, int count) {
  if (raws == nullptr) return "null";
  std::string out = "[";
  for (int i = 0; i < count && i < 64; ++i) {
    // PRIx64 supplies the right length modifier for uint64_t, whose underlying type differs
    // between platforms.
    out += format(i ? ", 0x%" PRIx64 : "0x%" PRIx64, raws[i]);
  }
  return out + (count > 64 ? ", ...]" : "]");
}

// The message that an entry addresses, or null with a note: the module must only use what it
// bound.
HostObject* messageOrNote(const char* entry, int32_t messageKind, uint32_t index) {
  // The caller must hold the mutex, also while it uses the result, because the pointer leads to
  // message data that other entries change under that lock.
  HostObject* message = findMessage(hostState().db, messageKind, index);
  if (message == nullptr) {
    consoleNote(format("%s: no message of message kind %d has index %s", entry, messageKind,
                       describeIndex(index).c_str()));
  }
  return message;
}

// Every entry that the module must never call gets its own function, so the report names it.
template <int kOffset>
int32_t VEXLO_CALL unusedEntry(HostContext) {
  fault(format("the module called the table entry at offset 0x%02x, which it must never call",
               kOffset));
  return 0;
}

// Codes whose operation buffer the host reads or writes.
bool usesBuffer(int32_t code) {
  // Keep this list in step with the switch in hostValueAccess. A code that dereferences `buffer`
  // there but is missing here would get past the null check.
  switch (code) {
    case 0:
    case 1:
    case 23:
    case 24:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 66:
    case 67:
    case 68:
    case 69:
    case 70:
    case 600:
    case 601:
    case 602:
    case 603:
    case 606:
    case 607:
      return true;
    default:
      return false;
  }
}

// Each case works on the stored numbers, texts or message data and leaves a phrase in `what` for
// the trace. `result` starts as 1, so only cases that refuse or cannot serve a request change it.
// The lock covers the switch; the note and the trace follow after its release.
int32_t VEXLO_CALL hostValueAccess(HostContext context, int32_t code, uint32_t index,
                                   void* buffer) {
  if (!checkContext(context, "hostValueAccess")) return 0;
  HostState& host = hostState();
  std::string what;
  int32_t result = 1;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    // Codes without an element number use element 0. Code 0 and code 67 with element 0 therefore
    // reach the same number, and codes 23 and 69 share a text in the same way.
    auto key = std::make_pair(index, 0);
    if (usesBuffer(code) && buffer == nullptr) {
      what = "refused: null buffer";
      result = 0;
    } else {
      switch (code) {
        case 0:
          host.numbers[key] = *static_cast<double*>(buffer);
          what = format("set %g", host.numbers[key]);
          break;
        case 1:
          *static_cast<double*>(buffer) = host.numbers[key];
          what = format("got %g", host.numbers[key]);
          break;
        case 23:
          // The host keeps its own copy, so the module may reuse its buffer after the call.
          host.texts[key] = wideText(static_cast<VexloWChar*>(buffer), kTextUnits);
          what = "set " + quoted(utf16ToUtf8(host.texts[key]));
          break;
        case 24:
          // No capacity comes with this code, so the module's buffer must have room for kTextUnits
          // units.
          writeWide(host.texts[key], static_cast<VexloWChar*>(buffer), kTextUnits);
          what = "got " + quoted(utf16ToUtf8(host.texts[key]));
          break;
        // These codes answer with an int32_t, so the stored number loses its fraction: 3.9 comes
        // back as 3 and -3.9 as -3. Code 40 is left out of the row because it returns the double
        // itself and needs a buffer of 8 bytes.
        case 36:
        case 37:
        case 38:
        case 39:
        case 41:
        case 42:
        case 43:
          *static_cast<int32_t*>(buffer) = static_cast<int32_t>(host.numbers[key]);
          what = format("job value %d", *static_cast<int32_t*>(buffer));
          break;
        case 40:
          *static_cast<double*>(buffer) = host.numbers[key];
          what = format("job value %g", host.numbers[key]);
          break;
        // Acknowledged without changing any stored value. The buffer is not read, which is why
        // usesBuffer does not list these codes.
        case 44:
        case 45:
        case 46:
          what = "job request accepted";
          break;
        case 16:
        case 21:
          what = "network request accepted";
          break;
        // Changes one signal in the message's stored data. transmitObject sends those stored bytes
        // when it is later called for the message under kind 4.
        case 66: {
          auto* frame = static_cast<TxSetSignalFrame*>(buffer);
          HostObject* message = findObjectByIndex(host.db, index);
          // Tested before the other checks, so form 2 succeeds even when the index names no object
          // or the signal number is out of range.
          if (frame->form == 2) {
            what = "no signal";
            break;
          }
          // The null test has to come first because the next condition reads the message's widths.
          // With 3 signals, the numbers 0, 1 and 2 are valid.
          if (message == nullptr || frame->signal < 0 ||
              frame->signal >= static_cast<int32_t>(message->widths.size()) ||
              (frame->form != 0 && frame->form != 1)) {
            what = format("refused signal %d form %d", frame->signal, frame->form);
            result = 0;
            break;
          }
          // The same signal number also indexes `offsets` below, so both lists must have one
          // element per signal.
          int width = message->widths[frame->signal];
          // Form 0 is converted with the signal's width alone; form 1 goes to packSignal as it
          // came.
          uint64_t raw =
              frame->form == 0 ? physicalToRaw(frame->value.number, width) : frame->value.integer;
          packSignal(message->data.data(), message->dataLength, message->offsets[frame->signal],
                     width, raw);
          what = format("signal %d set to raw 0x%" PRIx64, frame->signal, raw);
          break;
        }
        case 67: {
          // The element number completes the key: index 7 with element 2 is stored under (7, 2),
          // apart from the other elements of index 7.
          auto* frame = static_cast<IndexedNumberFrame*>(buffer);
          host.numbers[std::make_pair(index, frame->element)] = frame->value;
          what = format("set [%d] %g", frame->element, frame->value);
          break;
        }
        case 68: {
          auto* frame = static_cast<IndexedNumberFrame*>(buffer);
          // The answer goes into the same buffer that brought the element number.
          frame->value = host.numbers[std::make_pair(index, frame->element)];
          what = format("got [%d] %g", frame->element, frame->value);
          break;
        }
        case 69: {
          auto* frame = static_cast<IndexedTextFrame*>(buffer);
          // A reference, so the assignment below changes the stored text itself and the trace
          // shows what was kept.
          std::u16string& text = host.texts[std::make_pair(index, frame->element)];
          text = wideText(frame->text, kTextUnits);
          what = format("set [%d] ", frame->element) + quoted(utf16ToUtf8(text));
          break;
        }
        case 70: {
          auto* frame = static_cast<IndexedTextFrame*>(buffer);
          const std::u16string& text = host.texts[std::make_pair(index, frame->element)];
          // `frame->text` is the destination here, while in code 69 it is the source.
          writeWide(text, frame->text, kTextUnits);
          what = format("got [%d] ", frame->element) + quoted(utf16ToUtf8(text));
          break;
        }
        // The host returns 0 and also writes 0 to the buffer, so the module finds a defined answer
        // there even if it ignores the result.
        case 600:
        case 601:
        case 607:
          *static_cast<int32_t*>(buffer) = 0;
          what = "request answered 0";
          result = 0;
          break;
        case 602:
        case 606:
          static_cast<RequestFrame1*>(buffer)->result = 0;
          what = "request answered 0";
          result = 0;
          break;
        case 603:
          static_cast<RequestFrame2*>(buffer)->result = 0;
          what = "request answered 0";
          result = 0;
          break;
        // Known codes that the host declines. Unlike the default case, they cause no console note.
        case 34:
        case 35:
        case 604:
        case 605:
          what = "request not supported";
          result = 0;
          break;
        default:
          // The check after the switch compares this exact text, so both must change together.
          what = "unknown code";
          result = 0;
          break;
      }
    }
  }
  // `result` alone is not enough here, because null buffers and declined requests give 0 as well.
  if (result == 0 && what == "unknown code") {
    consoleNote(format("hostValueAccess: unknown operation code %d", code));
  }
  // `what` is appended outside format, so a long stored text is not cut by its 512-byte buffer.
  trace(format("hostValueAccess(code %d, index %s, buffer %p) -> %d: ", code,
               describeIndex(index).c_str(), buffer, result) +
        what);
  return result;
}

// Sends the module's bytes under the given identifier without consulting any message of the
// project. It holds no lock, because hostSendFrame takes the mutex itself.
int32_t VEXLO_CALL hostTransmitMessage(HostContext context, int32_t network, uint32_t id,
                                       int32_t dataLength, uint32_t flags, const uint8_t* data) {
  if (!checkContext(context, "hostTransmitMessage")) return 0;
  int32_t result = hostSendFrame("hostTransmitMessage", network, id, flags, data, dataLength);
  trace(format("hostTransmitMessage(network %s, id 0x%X, length %d, flags 0x%X, data %s) -> %d",
               describeNetwork(network).c_str(), id, dataLength, flags,
               dataLength > 0 ? hexBytes(data, dataLength).c_str() : "", result));
  return result;
}

int32_t VEXLO_CALL hostPrint(HostContext context, const VexloWChar* text, int32_t zero1,
                             int32_t zero2) {
  if (!checkContext(context, "hostPrint")) return 0;
  std::string utf8 = utf16ToUtf8(text);
  // Comes before the output, so in the console the trace line precedes the text it announces.
  trace(format("hostPrint(%s, %d, %d)", quoted(utf8).c_str(), zero1, zero2));
  consoleWindowText(utf8);
  return 1;
}

int32_t VEXLO_CALL hostCommand(HostContext context, const VexloWChar* command, VexloWChar* response,
                               int32_t capacity) {
  if (!checkContext(context, "hostCommand")) return 0;
  std::string text = utf16ToUtf8(command);
  std::string answer;
  int32_t result = 1;
  if (text == "version") {
    answer = "vexlo_host 1";
  } else if (text == "time") {
    // The steady clock does not follow changes of the system time, so the answer cannot run
    // backwards.
    auto elapsed = std::chrono::steady_clock::now() - hostState().start;
    answer = format("%.3f", std::chrono::duration<double>(elapsed).count());
  } else if (text.compare(0, 5, "echo ") == 0) {
    // "echo " with nothing after it is a known command with an empty answer and returns 1; "echo"
    // without the space returns 0.
    answer = text.substr(5);
  } else {
    result = 0;
  }
  writeWide(utf8ToUtf16(answer), response, capacity);
  trace(format("hostCommand(%s, capacity %d) -> %d, %s", quoted(text).c_str(), capacity, result,
               quoted(answer).c_str()));
  return result;
}

int32_t VEXLO_CALL hostObjectTransmit(HostContext context, int32_t messageKind, uint32_t index,
                                      const uint8_t* data, int32_t dataLength, int32_t network,
                                      const double* values, int32_t count);
int32_t VEXLO_CALL hostObjectTransmitRaw(HostContext context, int32_t messageKind, uint32_t index,
                                         const uint8_t* data, int32_t dataLength, int32_t network,
                                         const uint64_t* rawValues, int32_t count);

// Both transmit entries: the values are encoded into a copy of the data, which goes out under
// the message's identifier and flags.
int32_t transmitObject(const char* entry, int32_t messageKind, uint32_t index, const uint8_t* data,
                       int32_t dataLength, int32_t network, const double* values,
                       const uint64_t* raws, int32_t count) {
  HostState& host = hostState();
  std::vector<uint8_t> frame;
  uint32_t id = 0;
  uint32_t flags = 0;
  {
    // This scope has to end before hostSendFrame, which locks the same std::mutex; one thread must
    // not lock it twice. Whatever the sending needs is therefore copied into locals here.
    std::lock_guard<std::mutex> lock(host.mutex);
    HostObject* message = messageOrNote(entry, messageKind, index);
    if (message == nullptr) return 0;
    // For this kind `data`, `values`, `count` and `network` all go unused. A signal set earlier
    // through value-access code 66 is part of the frame.
    if (messageKind == 4) {
      // The transmit message as the project defines it, whatever the module passed.
      frame.assign(message->data.begin(), message->data.begin() + message->dataLength);
      network = message->network;
    } else {
      // With a capacity of 8, lengths 0 to 8 pass, while -1 and 9 are refused before anything is
      // copied. Null data is accepted only with length 0.
      if (dataLength < 0 || dataLength > message->capacity || (dataLength > 0 && !data)) {
        consoleNote(format("%s: data length %d of %s is outside 0 to %d", entry, dataLength,
                           message->name.c_str(), message->capacity));
        return 0;
      }
      // Encoding into this copy leaves both the module's const data and the message's stored bytes
      // as they are.
      frame.assign(data, data + dataLength);
      // Each transmit entry passes null for one of the two arrays, so at most one encoding runs.
      // Without values the bytes go out as given.
      if (count > 0 && (values != nullptr || raws != nullptr)) {
        if (values) encodePhysical(*message, values, count, frame.data(), dataLength);
        if (raws) encodeRaw(*message, raws, count, frame.data(), dataLength);
      }
    }
    id = message->id;
    flags = message->flags;
  }
  return hostSendFrame(entry, network, id, flags, frame.data(), static_cast<int32_t>(frame.size()));
}

int32_t VEXLO_CALL hostObjectTransmit(HostContext context, int32_t messageKind, uint32_t index,
                                      const uint8_t* data, int32_t dataLength, int32_t network,
                                      const double* values, int32_t count) {
  if (!checkContext(context, "hostObjectTransmit")) return 0;
  int32_t result = transmitObject("hostObjectTransmit", messageKind, index, data, dataLength,
                                  network, values, nullptr, count);
  // Shows the network that the module passed; a message of kind 4 goes out on its own network
  // instead.
  trace(
      format("hostObjectTransmit(kind %d, index %s, data %s, length %d, network %s, values %s, "
             "count %d) -> %d",
             messageKind, describeIndex(index).c_str(),
             dataLength > 0 && data ? hexBytes(data, dataLength).c_str() : "", dataLength,
             describeNetwork(network).c_str(), listDoubles(values, count).c_str(), count, result));
  return result;
}

int32_t VEXLO_CALL hostObjectTransmitRaw(HostContext context, int32_t messageKind, uint32_t index,
                                         const uint8_t* data, int32_t dataLength, int32_t network,
                                         const uint64_t* rawValues, int32_t count) {
  if (!checkContext(context, "hostObjectTransmitRaw")) return 0;
  int32_t result = transmitObject("hostObjectTransmitRaw", messageKind, index, data, dataLength,
                                  network, nullptr, rawValues, count);
  trace(
      format("hostObjectTransmitRaw(kind %d, index %s, data %s, length %d, network %s, raws "
             "%s, count %d) -> %d",
             messageKind, describeIndex(index).c_str(),
             dataLength > 0 && data ? hexBytes(data, dataLength).c_str() : "", dataLength,
             describeNetwork(network).c_str(), listRaws(rawValues, count).c_str(), count, result));
  return result;
}

// Resolves a kind and a name to the index that the other entries take. A miss is noted on the
// console even when tracing is off.
int32_t VEXLO_CALL hostFindObject(HostContext context, int32_t objectKind, const VexloWChar* name,
                                  ObjectIndex* index) {
  if (!checkContext(context, "hostFindObject")) return 0;
  std::u16string wide = wideText(name);
  HostObject* object = nullptr;
  {
    std::lock_guard<std::mutex> lock(hostState().mutex);
    object = findObject(hostState().db, objectKind, wide);
    // Written only on a match, so after a miss the module's variable keeps its old value. With a
    // null `index` the call just tells whether the object exists.
    if (object != nullptr && index != nullptr) *index = static_cast<ObjectIndex>(object->index);
  }
  std::string text = quoted(utf16ToUtf8(wide));
  if (object == nullptr) {
    consoleNote(format("hostFindObject: the project has no object of kind %d named ", objectKind) +
                text);
  }
  trace(format("hostFindObject(kind %d, ", objectKind) + text +
        (object ? format(") -> index %u", object->index) : std::string(") -> not found")));
  return object != nullptr;
}

int32_t VEXLO_CALL hostWindowPanel(HostContext context, const VexloWChar* windowName,
                                   const VexloWChar* panelName) {
  if (!checkContext(context, "hostWindowPanel")) return 0;
  std::u16string window = wideText(windowName);
  std::u16string panel = wideText(panelName);
  {
    std::lock_guard<std::mutex> lock(hostState().mutex);
    // A later call for the same window replaces its panel.
    hostState().windowPanels[window] = panel;
  }
  trace("hostWindowPanel(" + quoted(utf16ToUtf8(window)) + ", " + quoted(utf16ToUtf8(panel)) +
        ") -> 1");
  return 1;
}

// Loads a message's properties, bytes and decoded values into the module's buffers. Each output
// pointer may be null and is then skipped.
int32_t VEXLO_CALL hostObjectInit(HostContext context, int32_t messageKind, uint32_t index,
                                  void* hostBlock, int32_t* network, int32_t* dataLength,
                                  int32_t capacity, void* hostExtra, uint32_t* id, uint32_t* flags,
                                  uint8_t* data, double* values, int32_t valueCapacity,
                                  int32_t* countWritten, int64_t* hostValue64,
                                  int32_t* hostValue32) {
  if (!checkContext(context, "hostObjectInit")) return 0;
  HostState& host = hostState();
  std::string loaded;
  int32_t result = 0;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    // Kind 4 counts as not found here, although transmitObject accepts it.
    HostObject* message = messageKind == 4 ? nullptr : findMessage(host.db, messageKind, index);
    if (message == nullptr) {
      consoleNote(format("hostObjectInit: no message of message kind %d has index %s", messageKind,
                         describeIndex(index).c_str()));
    } else {
      // Limits the reported length to the caller's room: 8 stored bytes give 4 for capacity 4, and
      // 0 for capacity -1.
      int32_t length = std::min<int32_t>(message->dataLength, std::max<int32_t>(capacity, 0));
      // No length is passed for these two blocks, so the module must provide at least 72 and 8
      // bytes.
      if (hostBlock) std::memset(hostBlock, 0, 72);
      if (hostExtra) std::memset(hostExtra, 0, 8);
      if (network) *network = message->network;
      if (dataLength) *dataLength = length;
      if (id) *id = message->id;
      if (flags) *flags = message->flags;
      if (data && capacity > 0) {
        // Goes by capacity and not by the current length: with room for 64 bytes and a message
        // capacity of 8, 8 bytes are copied and 56 cleared. This relies on message->data holding
        // at least message->capacity bytes.
        int32_t copied = std::min<int32_t>(capacity, message->capacity);
        std::memcpy(data, message->data.data(), copied);
        std::memset(data + copied, 0, capacity - copied);
      }
      int32_t signals = static_cast<int32_t>(message->widths.size());
      if (values && valueCapacity > 0) {
        // Decodes from the stored bytes with their full length, so a small `data` buffer does not
        // change the values.
        decodePhysical(*message, message->data.data(), message->dataLength, values,
                       std::min(valueCapacity, signals));
      }
      // The message's total number of signals, not the number written: with 10 signals and room
      // for 4, 4 values are decoded and 10 is reported.
      if (countWritten) *countWritten = signals;
      if (hostValue64) *hostValue64 = 0;
      if (hostValue32) *hostValue32 = 0;
      result = 1;
      // Put together under the lock because it reads the message; it is printed after the release.
      loaded = format("network %s, length %d, id 0x%X, flags 0x%X, data %s, %d signals",
                      describeNetwork(message->network).c_str(), length, message->id,
                      message->flags, hexBytes(message->data.data(), length).c_str(), signals);
    }
  }
  trace(format("hostObjectInit(kind %d, index %s, capacity %d, values %s, value capacity %d) -> "
               "%d",
               messageKind, describeIndex(index).c_str(), capacity, values ? "given" : "null",
               valueCapacity, result) +
        (result ? ": " + loaded : std::string()));
  return result;
}

int32_t VEXLO_CALL hostObjectRawValues(HostContext context, int32_t messageKind, uint32_t index,
                                       uint64_t* rawValues, int32_t capacity,
                                       int32_t* countWritten) {
  if (!checkContext(context, "hostObjectRawValues")) return 0;
  HostState& host = hostState();
  int32_t result = 0;
  std::string raws;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    HostObject* message = messageOrNote("hostObjectRawValues", messageKind, index);
    if (message != nullptr) {
      int32_t signals = static_cast<int32_t>(message->widths.size());
      // Keeps the count between 0 and the number of signals: of 10 signals, capacity 4 gives 4 and
      // capacity -1 gives 0.
      int32_t count = std::min(std::max<int32_t>(capacity, 0), signals);
      if (rawValues)
        decodeRaw(*message, message->data.data(), message->dataLength, rawValues, count);
      // The total again, so a call with a null array tells the module how much room it needs.
      if (countWritten) *countWritten = signals;
      raws = listRaws(rawValues, rawValues ? count : 0);
      result = 1;
    }
  }
  trace(format("hostObjectRawValues(kind %d, index %s, capacity %d) -> %d%s", messageKind,
               describeIndex(index).c_str(), capacity, result,
               result ? (": " + raws).c_str() : ""));
  return result;
}

// Goes through the objects of kinds 1 to 3 in project order and takes the first match, so with
// duplicate identifiers the earlier object wins.
int32_t VEXLO_CALL hostMessageName(HostContext context, uint32_t id, int32_t secondKey,
                                   VexloWChar* buffer, int32_t capacity) {
  if (!checkContext(context, "hostMessageName")) return 0;
  HostState& host = hostState();
  std::string name;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    // The second key narrows the search to one network when it names one.
    bool byNetwork = findNetwork(host.db, secondKey) != nullptr;
    for (const HostObject& object : host.db.objects) {
      if (object.kind < 1 || object.kind > 3) continue;
      if (byNetwork && object.network != secondKey) continue;
      // Clears the low 11 bits: 0x18FF1234 becomes 0x18FF1000, and either value finds the message.
      // An identifier such as 0x123 would become 0, so it is compared unchanged.
      uint32_t masked = object.id & 0x1FFFF800u;
      uint32_t normalised = masked ? masked : object.id;
      if (object.id == id || normalised == id) {
        name = object.name;
        break;
      }
    }
  }
  // After a miss the module's buffer is left as it was.
  if (!name.empty()) writeWide(utf8ToUtf16(name), buffer, capacity);
  int32_t result = name.empty() ? 0 : 1;
  trace(format("hostMessageName(id 0x%X, key %d, capacity %d) -> %d", id, secondKey, capacity,
               result) +
        (result ? " " + quoted(name) : std::string()));
  return result;
}

int32_t VEXLO_CALL hostPanelControl(HostContext context, const VexloWChar* panelName,
                                    const VexloWChar* controlTag, int32_t valueKind,
                                    const void* value) {
  if (!checkContext(context, "hostPanelControl")) return 0;
  std::u16string panel = wideText(panelName);
  std::u16string tag = wideText(controlTag);
  std::string shown;
  int32_t result = 0;
  // Only text values (kind 4) are known; the pointer of any other kind is not read.
  if (valueKind == 4 && value != nullptr) {
    std::u16string text = wideText(static_cast<const VexloWChar*>(value), kTextUnits);
    std::lock_guard<std::mutex> lock(hostState().mutex);
    // The key is the panel and the tag together, so equal tags on two panels keep separate texts.
    hostState().panelControls[std::make_pair(panel, tag)] = text;
    shown = quoted(utf16ToUtf8(text));
    result = 1;
  }
  // A value that was not read appears as its bare pointer.
  trace("hostPanelControl(" + quoted(utf16ToUtf8(panel)) + ", " + quoted(utf16ToUtf8(tag)) +
        format(", kind %d, ", valueKind) + (result ? shown : format("%p", value)) +
        format(") -> %d", result));
  return result;
}

int32_t VEXLO_CALL hostObjectSetData(HostContext context, int32_t messageKind, uint32_t index,
                                     const uint8_t* data, int32_t dataLength) {
  if (!checkContext(context, "hostObjectSetData")) return 0;
  HostState& host = hostState();
  int32_t result = 0;
  {
    std::lock_guard<std::mutex> lock(host.mutex);
    HostObject* message = messageOrNote("hostObjectSetData", messageKind, index);
    // All conditions are tested before the first change, so a refused call leaves the message as
    // it was.
    if (message != nullptr && dataLength >= 0 && dataLength <= message->capacity &&
        (data || dataLength == 0)) {
      // Clears the old bytes first: when 3 bytes replace 8, the other 5 must read as 0, because
      // hostObjectInit copies up to the full capacity.
      std::fill(message->data.begin(), message->data.end(), 0);
      // Skipped for length 0, where `data` may be null.
      if (dataLength) std::memcpy(message->data.data(), data, dataLength);
      message->dataLength = dataLength;
      result = 1;
    } else if (message != nullptr) {
      consoleNote(format("hostObjectSetData: data length %d of %s is outside 0 to %d", dataLength,
                         message->name.c_str(), message->capacity));
    }
  }
  trace(format("hostObjectSetData(kind %d, index %s, data %s, length %d) -> %d", messageKind,
               describeIndex(index).c_str(),
               dataLength > 0 && data ? hexBytes(data, dataLength).c_str() : "", dataLength,
               result));
  return result;
}

// Both encode entries; 1 when the message has exactly `count` signals and the data was written.
int32_t encodeObject(const char* entry, int32_t messageKind, uint32_t index, const double* values,
                     const uint64_t* raws, int32_t count, uint8_t* data, int32_t dataLength) {
  HostState& host = hostState();
  std::lock_guard<std::mutex> lock(host.mutex);
  HostObject* message = messageOrNote(entry, messageKind, index);
  if (message == nullptr) return 0;
  // The count must match exactly, while transmitObject accepts any positive count. Only a missing
  // message causes a note; other refusals show just in the trace.
  if (count != static_cast<int32_t>(message->widths.size()) || dataLength < 0 ||
      dataLength > message->capacity || (dataLength > 0 && data == nullptr) ||
      (count > 0 && values == nullptr && raws == nullptr)) {
    return 0;
  }
  // The target is the module's buffer, not the message's stored data.
  if (values) encodePhysical(*message, values, count, data, dataLength);
  if (raws) encodeRaw(*message, raws, count, data, dataLength);
  return 1;
}

int32_t VEXLO_CALL hostObjectEncode(HostContext context, int32_t messageKind, uint32_t index,
                                    const double* values, int32_t count, uint8_t* data,
                                    int32_t dataLength) {
  if (!checkContext(context, "hostObjectEncode")) return 0;
  int32_t result = encodeObject("hostObjectEncode", messageKind, index, values, nullptr, count,
                                data, dataLength);
  // The bytes are shown only on success, when encodeObject has checked the pointer and the length.
  trace(format("hostObjectEncode(kind %d, index %s, values %s, count %d, length %d) -> %d%s",
               messageKind, describeIndex(index).c_str(), listDoubles(values, count).c_str(), count,
               dataLength, result, result ? (": " + hexBytes(data, dataLength)).c_str() : ""));
  return result;
}

int32_t VEXLO_CALL hostObjectEncodeRaw(HostContext context, int32_t messageKind, uint32_t index,
                                       const uint64_t* rawValues, int32_t count, uint8_t* data,
                                       int32_t dataLength) {
  if (!checkContext(context, "hostObjectEncodeRaw")) return 0;
  // With null for the physical values, only the raw encoding runs.
  int32_t result = encodeObject("hostObjectEncodeRaw", messageKind, index, nullptr, rawValues,
                                count, data, dataLength);
  trace(format("hostObjectEncodeRaw(kind %d, index %s, raws %s, count %d, length %d) -> %d%s",
               messageKind, describeIndex(index).c_str(), listRaws(rawValues, count).c_str(), count,
               dataLength, result, result ? (": " + hexBytes(data, dataLength)).c_str() : ""));
  return result;
}
}  // namespace

// The static is built once, on the first call, even if several threads arrive together. Its
// address is the HostContext that checkContext expects.
HostState& hostState() {
  static HostState state;
  return state;
}

HostFunctionTable makeHostTable() {
  HostFunctionTable table;
  // The template argument repeats the offset in the slot's name. If they differed, a fault would
  // name the wrong entry.
  table.hostEntry00 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x00>);
  table.hostValueAccess = hostValueAccess;
  table.hostTransmitMessage = hostTransmitMessage;
  table.hostPrint = hostPrint;
  table.hostCommand = hostCommand;
  table.hostEntry14 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x14>);
  table.hostEntry18 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x18>);
  table.hostObjectTransmit = hostObjectTransmit;
  table.hostFindObject = hostFindObject;
  table.hostWindowPanel = hostWindowPanel;
  table.hostObjectInit = hostObjectInit;
  table.hostEntry2C = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x2c>);
  table.hostEntry30 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x30>);
  table.hostEntry34 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x34>);
  table.hostEntry38 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x38>);
  table.hostEntry3C = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x3c>);
  table.hostObjectRawValues = hostObjectRawValues;
  table.hostEntry44 = reinterpret_cast<HostUnusedEntry>(&unusedEntry<0x44>);
  table.hostObjectTransmitRaw = hostObjectTransmitRaw;
  table.hostMessageName = hostMessageName;
  table.hostPanelControl = hostPanelControl;
  table.hostObjectSetData = hostObjectSetData;
  table.hostObjectEncode = hostObjectEncode;
  table.hostObjectEncodeRaw = hostObjectEncodeRaw;
  return table;
}

// Adds steady elapsed time to the wall time taken at the start, so timestamps do not jump when the
// system clock is set. Both starting values must describe the same moment.
int64_t hostWallMicros() {
  auto elapsed = std::chrono::steady_clock::now() - hostState().start;
  return hostState().startWallMicros +
         std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

// Sending means writing one candump line to the console log. The function takes the lock itself,
// so no caller may hold it. It returns 1 once the line is written and 0 when it refuses.
int32_t hostSendFrame(const char* entry, int32_t network, uint32_t id, uint32_t flags,
                      const uint8_t* data, int32_t length) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(hostState().mutex);
    HostObject* object = findNetwork(hostState().db, network);
    // The name is copied so that it can be used after the lock is released.
    if (object != nullptr) name = object->name;
  }
  if (name.empty()) {
    consoleNote(format("%s: no network has index %d; nothing sent", entry, network));
    return 0;
  }
  if (length < 0 || length > kMaxFrameBytes || (length > 0 && data == nullptr)) {
    consoleNote(format("%s: data length %d is outside 0 to %d; nothing sent", entry, length,
                       kMaxFrameBytes));
    return 0;
  }
  std::string interface = interfaceOfNetwork(name);
  // A network without an assigned interface still gets a name of its own: network 3 becomes
  // "net3".
  if (interface.empty()) interface = format("net%d", network);
  // The mask covers bits 11 to 28, which an 11-bit identifier cannot use: 0x7FF stays standard,
  // while 0x800 is extended even without the flag.
  bool extended = (flags & kExtendedFlag) != 0 || (id & 0x1FFFF800u) != 0;
  // Data longer than a classic frame can carry makes the frame FD, whatever the flags say.
  bool fd = length > kClassicMaxData || (flags & kLongFormatFlag) != 0;
  consoleLogLine(formatCandumpLine(hostWallMicros(), interface, id, extended, fd, data, length));
  return 1;
}

// Stores a received frame in every message that receivingMessages selects. hostObjectInit and
// hostObjectRawValues later decode these stored bytes.
void hostReceiveFrame(int32_t network, uint32_t id, uint32_t flags, const uint8_t* data,
                      int32_t length) {
  HostState& host = hostState();
  // Held for the whole loop, so an entry that takes the lock finds all selected messages updated
  // or none.
  std::lock_guard<std::mutex> lock(host.mutex);
  for (HostObject* message : receivingMessages(host.db, network, id, flags)) {
    // Limits the length at both ends: 64 bytes for a message of capacity 8 store 8, and a negative
    // length stores none.
    int32_t copied = std::min<int32_t>(std::max<int32_t>(length, 0), message->capacity);
    // Without this, a shorter frame would leave bytes of the previous one behind its data.
    std::fill(message->data.begin(), message->data.end(), 0);
    if (copied) std::memcpy(message->data.data(), data, copied);
    message->dataLength = copied;
  }
}
