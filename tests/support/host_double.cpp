/*
 * Plays the host for a module under test. The constructor fills the function table with
 * trampolines; each one finds its double through the context, copies its arguments into a call
 * struct, records that, and then runs the scripted answer or falls back to a default. Recording
 * comes first, so the copies show the arguments before an answer overwrites a buffer. The mutex
 * guards the list of calls, while the answer hooks and findIndices are read without it and so
 * should be set before another thread can call in.
 */
#include "tests/support/host_double.h"

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "reference_host/text/text.h"
#include "vexlo/other_services.h"
#include "vexlo/value_access.h"

namespace {

// The context must be a pointer that HostDouble::context() gave out, since the cast back from it
// is unchecked.
HostDouble& self(HostContext context) {
  return *static_cast<HostDouble*>(context);
}

// Null, zero and negative lengths all give an empty vector. The call structs therefore keep the
// raw length and address beside the copy, so a test can still tell these cases apart.
std::vector<uint8_t> bytesOf(const uint8_t* data, int32_t length) {
  if (data == nullptr || length <= 0) return {};
  return std::vector<uint8_t>(data, data + length);
}

template <typename T>
std::vector<T> arrayOf(const T* values, int32_t count) {
  if (values == nullptr || count <= 0) return {};
  return std::vector<T>(values, values + count);
}

int32_t VEXLO_CALL hostValueAccess(HostContext c, int32_t code, uint32_t index, void* buffer) {
  ValueAccessCall call;
  call.context = c;
  call.code = code;
  call.index = index;
  call.buffer = buffer;
  // Text inputs are decoded before the host answers.
  if (code == VEXLO_VALUE_SET_TEXT && buffer != nullptr) {
    // What buffer points to depends on the code, so it is read as text for this code alone; for
    // the others just the address is kept.
    call.text = toU16(static_cast<const VexloWChar*>(buffer));
  }
  self(c).record(call);
  return self(c).onValueAccess ? self(c).onValueAccess(code, index, buffer) : 0;
}

int32_t VEXLO_CALL hostTransmitMessage(HostContext c, int32_t network, uint32_t id, int32_t length,
                                       uint32_t flags, const uint8_t* data) {
  TransmitMessageCall call;
  call.context = c;
  call.network = network;
  call.id = id;
  call.dataLength = length;
  call.flags = flags;
  call.data = bytesOf(data, length);
  // The copy in call.data outlives the call, whereas this address serves for comparing pointers
  // and may dangle once the module's buffer is gone.
  call.dataAddress = data;
  self(c).record(call);
  // The hook runs after record() has released the lock, so it may read calls() or cause further
  // host calls without deadlock.
  auto& h = self(c);
  return h.onTransmitMessage ? h.onTransmitMessage(network, id, length, flags, data) : 0;
}

int32_t VEXLO_CALL hostPrint(HostContext c, const VexloWChar* text, int32_t zero1, int32_t zero2) {
  PrintCall call;
  call.context = c;
  call.text = toU16(text);
  call.zero1 = zero1;
  call.zero2 = zero2;
  self(c).record(call);
  return 0;
}

int32_t VEXLO_CALL hostCommand(HostContext c, const VexloWChar* text, VexloWChar* response,
                               int32_t capacity) {
  CommandCall call;
  call.context = c;
  call.command = toU16(text);
  call.response = response;
  call.capacity = capacity;
  self(c).record(call);
  if (self(c).onCommand) return self(c).onCommand(text, response, capacity);
  // Without a script the response becomes an empty string, provided there is room for the
  // terminator; a capacity of 0 leaves the buffer untouched.
  if (response != nullptr && capacity > 0) response[0] = 0;
  return 0;
}

int32_t VEXLO_CALL hostObjectTransmit(HostContext c, int32_t kind, uint32_t index,
                                      const uint8_t* data, int32_t length, int32_t network,
                                      const double* values, int32_t count) {
  ObjectTransmitCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.data = bytesOf(data, length);
  call.dataAddress = data;
  call.dataLength = length;
  call.network = network;
  call.values = arrayOf(values, count);
  call.count = count;
  // arrayOf gives an empty vector for a null pointer and for a count of 0 alike; this flag keeps
  // the two apart.
  call.valuesWereNull = values == nullptr;
  self(c).record(call);
  auto& h = self(c);
  return h.onObjectTransmit ? h.onObjectTransmit(kind, index, data, length, network, values, count)
                            : 0;
}

int32_t VEXLO_CALL hostObjectTransmitRaw(HostContext c, int32_t kind, uint32_t index,
                                         const uint8_t* data, int32_t length, int32_t network,
                                         const uint64_t* raws, int32_t count) {
  ObjectTransmitRawCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.data = bytesOf(data, length);
  call.dataAddress = data;
  call.dataLength = length;
  call.network = network;
  call.rawValues = arrayOf(raws, count);
  call.count = count;
  call.rawValuesWereNull = raws == nullptr;
  self(c).record(call);
  auto& h = self(c);
  // The hook is shared with hostObjectTransmit and gets the values as const void*, so it cannot
  // tell from its arguments whether they are doubles or 64-bit raws. The type of the recorded call
  // does tell.
  return h.onObjectTransmit ? h.onObjectTransmit(kind, index, data, length, network, raws, count)
                            : 0;
}

int32_t VEXLO_CALL hostFindObject(HostContext c, int32_t kind, const VexloWChar* name,
                                  ObjectIndex* index) {
  FindObjectCall call;
  call.context = c;
  call.objectKind = kind;
  call.name = toU16(name);
  call.indexAddress = index;
  self(c).record(call);
  auto& h = self(c);
  if (h.onFindObject) {
    h.onFindObject(kind, name, index);
  } else {
    // The loop does not stop at a match, so the last pair with the name wins: {a, 1} followed by
    // {a, 2} yields 2. On a miss the variable keeps its value and the result is still 0, so the
    // caller has to preset it to notice.
    for (const auto& known : h.findIndices) {
      if (known.first == call.name) *index = known.second;
    }
  }
  return 0;
}

int32_t VEXLO_CALL hostWindowPanel(HostContext c, const VexloWChar* window,
                                   const VexloWChar* panel) {
  WindowPanelCall call;
  call.context = c;
  call.windowName = toU16(window);
  call.panelName = toU16(panel);
  self(c).record(call);
  return self(c).onWindowPanel ? self(c).onWindowPanel(window, panel) : 0;
}

int32_t VEXLO_CALL hostObjectInit(HostContext c, int32_t kind, uint32_t index, void* hostBlock,
                                  int32_t* network, int32_t* dataLength, int32_t capacity,
                                  void* hostExtra, uint32_t* id, uint32_t* flags, uint8_t* data,
                                  double* values, int32_t valueCapacity, int32_t* countWritten,
                                  int64_t* hostValue64, int32_t* hostValue32) {
  ObjectInitCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.capacity = capacity;
  call.dataAddress = data;
  // This reads valueCapacity elements, so the module's array must be initialised and at least that
  // long before the call.
  call.values = arrayOf(values, valueCapacity);  // preset, before the host writes
  call.valueCapacity = valueCapacity;
  call.valuesWereNull = values == nullptr;
  self(c).record(call);
  auto& h = self(c);
  if (h.onObjectInit) {
    // The hook answers through the module's own pointers and has no result to give; without a hook
    // these outputs keep what the module preset.
    h.onObjectInit(kind, index, hostBlock, network, dataLength, capacity, hostExtra, id, flags,
                   data, values, valueCapacity, countWritten, hostValue64, hostValue32);
  }
  return 0;
}

int32_t VEXLO_CALL hostObjectRawValues(HostContext c, int32_t kind, uint32_t index, uint64_t* raws,
                                       int32_t capacity, int32_t* countWritten) {
  ObjectRawValuesCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.rawValues = arrayOf(raws, capacity);  // preset, before the host writes
  call.capacity = capacity;
  // Holds the address, not the count, so a test may follow it only while the module's variable is
  // alive.
  call.countWritten = countWritten;
  self(c).record(call);
  if (self(c).onObjectRawValues) {
    self(c).onObjectRawValues(kind, index, raws, capacity, countWritten);
  }
  return 0;
}

int32_t VEXLO_CALL hostMessageName(HostContext c, uint32_t id, int32_t secondKey,
                                   VexloWChar* buffer, int32_t capacity) {
  MessageNameCall call;
  call.context = c;
  call.id = id;
  call.secondKey = secondKey;
  call.buffer = buffer;
  call.capacity = capacity;
  self(c).record(call);
  return self(c).onMessageName ? self(c).onMessageName(id, secondKey, buffer, capacity) : 0;
}

int32_t VEXLO_CALL hostPanelControl(HostContext c, const VexloWChar* panel, const VexloWChar* tag,
                                    int32_t kind, const void* value) {
  PanelControlCall call;
  call.context = c;
  call.panelName = toU16(panel);
  call.controlTag = toU16(tag);
  call.valueKind = kind;
  call.value = value;
  // The kind decides the type behind value; text is decoded now, because the module may free or
  // reuse it after the call.
  if (kind == VEXLO_PANEL_VALUE_TEXT && value != nullptr) {
    call.valueText = toU16(static_cast<const VexloWChar*>(value));
  }
  self(c).record(call);
  return self(c).onPanelControl ? self(c).onPanelControl(panel, tag, kind, value) : 0;
}

int32_t VEXLO_CALL hostObjectSetData(HostContext c, int32_t kind, uint32_t index,
                                     const uint8_t* data, int32_t length) {
  ObjectSetDataCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.data = bytesOf(data, length);
  call.dataAddress = data;
  call.dataLength = length;
  self(c).record(call);
  return 0;
}

int32_t VEXLO_CALL hostObjectEncode(HostContext c, int32_t kind, uint32_t index,
                                    const double* values, int32_t count, uint8_t* data,
                                    int32_t length) {
  ObjectEncodeCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.values = arrayOf(values, count);
  call.count = count;
  // data is an output here, so its address and length are recorded but not its bytes; what the
  // hook encodes never shows up in the call.
  call.dataAddress = data;
  call.dataLength = length;
  self(c).record(call);
  return self(c).onObjectEncode ? self(c).onObjectEncode(kind, index, values, count, data, length)
                                : 0;
}

int32_t VEXLO_CALL hostObjectEncodeRaw(HostContext c, int32_t kind, uint32_t index,
                                       const uint64_t* raws, int32_t count, uint8_t* data,
                                       int32_t length) {
  ObjectEncodeRawCall call;
  call.context = c;
  call.messageKind = kind;
  call.index = index;
  call.rawValues = arrayOf(raws, count);
  call.count = count;
  call.dataAddress = data;
  call.dataLength = length;
  self(c).record(call);
  return self(c).onObjectEncode ? self(c).onObjectEncode(kind, index, raws, count, data, length)
                                : 0;
}

// The entries that the module stores but must never call; a call is recorded so tests see it.
template <int Offset>
int32_t VEXLO_CALL unusedEntry(HostContext c) {
  // The entry receives nothing but the context, so the slot has to be part of the function itself:
  // each Offset instantiates a separate function that knows its own position.
  UnusedEntryCall call;
  call.context = c;
  call.offset = Offset;
  self(c).record(call);
  return 0;
}

// Stores a trampoline in its entry. The double plays the host, whose code keeps the one calling
// convention of abi.h whatever the module's header says of an entry: on 32-bit Windows, where
// conventions differ, the entry is stored untyped, so that a wrong convention in the header is a
// fault the suite sees at run time. Elsewhere the assignment checks the parameters.
template <class Entry, class Trampoline>
void lend(Entry& entry, Trampoline trampoline) {
#if defined(_WIN32) && !defined(_WIN64)
  // memcpy below would silently cut or overrun a pointer of another size, so the sizes are
  // compared at compile time.
  static_assert(sizeof entry == sizeof trampoline, "entries are code pointers");
  std::memcpy(&entry, &trampoline, sizeof entry);
#else
  entry = trampoline;
#endif
}

}  // namespace

// Gives unused entries distinct names by appending the offset as at least two hex digits: slot 3
// has offset 3 * 4 = 12, which appends "0C".
std::string entryOf(const RecordedCall& call) {
  return std::visit(
      [](const auto& recorded) {
        std::string name = recorded.entry;
        if constexpr (std::is_same_v<std::decay_t<decltype(recorded)>, UnusedEntryCall>) {
          char offset[8];
          std::snprintf(offset, sizeof offset, "%02X", static_cast<unsigned>(recorded.offset));
          name += offset;
        }
        return name;
      },
      call);
}

// std::visit instantiates the lambda for each alternative, so a struct added to RecordedCall needs
// a context member of the same type.
HostContext contextOf(const RecordedCall& call) {
  return std::visit([](const auto& recorded) { return recorded.context; }, call);
}

HostDouble::HostDouble() {
  // Must come before the entries are lent, or it would wipe them; whatever the two lists do not
  // fill stays zero.
  std::memset(&table, 0, sizeof table);
// Table member and trampoline share one name, so a listed entry without a trampoline does not
// compile. The unused slots get slot * 4 as their offset, the same number on 64-bit builds
// although pointers are 8 bytes there.
#define VEXLO_LEND_HOST_ENTRY(slot, member, Stem) lend(table.member, member);
  VEXLO_HOST_ENTRIES(VEXLO_LEND_HOST_ENTRY)
#undef VEXLO_LEND_HOST_ENTRY
#define VEXLO_LEND_UNUSED_ENTRY(slot, member) \
  table.member = reinterpret_cast<void*>(&unusedEntry<(slot)*4>);
  VEXLO_HOST_UNUSED_ENTRIES(VEXLO_LEND_UNUSED_ENTRY)
#undef VEXLO_LEND_UNUSED_ENTRY
}

void HostDouble::record(RecordedCall call) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The hook runs with the non-recursive mutex held and before the call joins the list. It must
  // not use calls(), entries(), printed() or clear() on this double, nor trigger another host call
  // to it, as each would lock again.
  if (onRecord) onRecord(call);
  calls_.push_back(std::move(call));
}

// Returns a snapshot by value, so a test can walk it while other threads go on recording.
std::vector<RecordedCall> HostDouble::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

// Takes no lock of its own because calls() does; holding the mutex here as well would deadlock.
std::vector<std::string> HostDouble::entries() const {
  std::vector<std::string> names;
  for (const auto& call : calls()) names.push_back(entryOf(call));
  return names;
}

std::string HostDouble::printed() const {
  std::string all;
  for (const auto& call : callsTo<PrintCall>()) all += utf8(call.text);
  return all;
}

// Forgets the recorded calls only; hooks and findIndices stay in force.
void HostDouble::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
}

std::u16string toU16(const VexloWChar* text) {
  return wideText(text);
}

// Copies exactly that many units, zeros included, and needs no terminator; with 0 units the
// pointer is not read.
std::u16string toU16(const VexloWChar* text, size_t units) {
  std::u16string out;
  for (size_t i = 0; i < units; ++i) out.push_back(static_cast<char16_t>(text[i]));
  return out;
}

std::u16string u16(const char* utf8Text) {
  return utf8ToUtf16(utf8Text);
}

std::string utf8(const std::u16string& text) {
  return utf16ToUtf8(text);
}

// Writes text.size() + 1 units, so "abc" needs room for 4; the caller must provide it, as no
// capacity is passed.
void copyWide(VexloWChar* out, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) out[i] = static_cast<VexloWChar>(text[i]);
  out[text.size()] = 0;
}
