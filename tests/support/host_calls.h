// The calls a module makes through the host table, one struct per entry, as the host double
// records them. Fields carry the entry's own parameter names. Where the double reads what an
// argument points to (texts, data bytes, value arrays), the content takes the parameter's name and
// the address, when a test needs it, is `<name>Address`. Addresses are kept as `const void*` and
// only compared: the module's memory may be gone by the time a test looks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "vexlo/abi.h"
#include "vexlo/host_table.h"

// Writes a recorded call with its field names, e.g.
// hostPrint{context=0x1234, text=u"hello\n", zero1=0, zero2=0}.
template <typename Call>
void printHostCall(const Call& call, std::ostream* out) {
  const std::string names = Call::fieldNames;
  size_t nameStart = 0;
  *out << Call::entry << "{";
  auto printOne = [&](const auto& value) {
    const size_t comma = names.find(',', nameStart);
    if (nameStart != 0) *out << ", ";
    *out << names.substr(nameStart, comma - nameStart) << "=" << ::testing::PrintToString(value);
    nameStart = comma == std::string::npos ? names.size() : names.find_first_not_of(' ', comma + 1);
  };
  std::apply([&](const auto&... field) { (printOne(field), ...); }, call.fields());
  *out << "}";
}

// Lists a call's fields once, for its equality and for its printing in failure messages.
#define HOST_CALL_FIELDS(Self, ...)                          \
  auto fields() const {                                      \
    return std::tie(__VA_ARGS__);                            \
  }                                                          \
  friend bool operator==(const Self& a, const Self& b) {     \
    return a.fields() == b.fields();                         \
  }                                                          \
  friend bool operator!=(const Self& a, const Self& b) {     \
    return !(a == b);                                        \
  }                                                          \
  friend void PrintTo(const Self& call, std::ostream* out) { \
    printHostCall(call, out);                                \
  }                                                          \
  static constexpr const char* fieldNames = #__VA_ARGS__

struct ValueAccessCall {
  static constexpr const char* entry = "hostValueAccess";
  HostContext context = nullptr;
  int32_t code = 0;
  uint32_t index = 0;
  const void* buffer = nullptr;
  std::u16string text;  // a set-text call's text, read before the host answers
  HOST_CALL_FIELDS(ValueAccessCall, context, code, index, buffer, text);
};

struct TransmitMessageCall {
  static constexpr const char* entry = "hostTransmitMessage";
  HostContext context = nullptr;
  int32_t network = 0;
  uint32_t id = 0;
  int32_t dataLength = 0;
  uint32_t flags = 0;
  std::vector<uint8_t> data;  // dataLength bytes
  const void* dataAddress = nullptr;
  HOST_CALL_FIELDS(TransmitMessageCall, context, network, id, dataLength, flags, data, dataAddress);
};

struct PrintCall {
  static constexpr const char* entry = "hostPrint";
  HostContext context = nullptr;
  std::u16string text;
  int32_t zero1 = 0;
  int32_t zero2 = 0;
  HOST_CALL_FIELDS(PrintCall, context, text, zero1, zero2);
};

struct CommandCall {
  static constexpr const char* entry = "hostCommand";
  HostContext context = nullptr;
  std::u16string command;
  const void* response = nullptr;
  int32_t capacity = 0;
  HOST_CALL_FIELDS(CommandCall, context, command, response, capacity);
};

struct ObjectTransmitCall {
  static constexpr const char* entry = "hostObjectTransmit";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  std::vector<uint8_t> data;  // dataLength bytes
  const void* dataAddress = nullptr;
  int32_t dataLength = 0;
  int32_t network = 0;
  std::vector<double> values;  // count values
  int32_t count = 0;
  bool valuesWereNull = false;
  HOST_CALL_FIELDS(ObjectTransmitCall, context, messageKind, index, data, dataAddress, dataLength,
                   network, values, count, valuesWereNull);
};

struct ObjectTransmitRawCall {
  static constexpr const char* entry = "hostObjectTransmitRaw";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  std::vector<uint8_t> data;  // dataLength bytes
  const void* dataAddress = nullptr;
  int32_t dataLength = 0;
  int32_t network = 0;
  std::vector<uint64_t> rawValues;  // count values
  int32_t count = 0;
  bool rawValuesWereNull = false;
  HOST_CALL_FIELDS(ObjectTransmitRawCall, context, messageKind, index, data, dataAddress,
                   dataLength, network, rawValues, count, rawValuesWereNull);
};

struct FindObjectCall {
  static constexpr const char* entry = "hostFindObject";
  HostContext context = nullptr;
  int32_t objectKind = 0;
  std::u16string name;
  const void* indexAddress = nullptr;  // the variable the host writes the index to
  HOST_CALL_FIELDS(FindObjectCall, context, objectKind, name, indexAddress);
};

struct WindowPanelCall {
  static constexpr const char* entry = "hostWindowPanel";
  HostContext context = nullptr;
  std::u16string windowName;
  std::u16string panelName;
  HOST_CALL_FIELDS(WindowPanelCall, context, windowName, panelName);
};

// The pointers that only the host writes through are left to the double's onObjectInit.
struct ObjectInitCall {
  static constexpr const char* entry = "hostObjectInit";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  int32_t capacity = 0;
  const void* dataAddress = nullptr;
  std::vector<double> values;  // valueCapacity values, as the module preset them
  int32_t valueCapacity = 0;
  bool valuesWereNull = false;
  HOST_CALL_FIELDS(ObjectInitCall, context, messageKind, index, capacity, dataAddress, values,
                   valueCapacity, valuesWereNull);
};

struct ObjectRawValuesCall {
  static constexpr const char* entry = "hostObjectRawValues";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  std::vector<uint64_t> rawValues;  // capacity values, as the module preset them
  int32_t capacity = 0;
  const void* countWritten = nullptr;
  HOST_CALL_FIELDS(ObjectRawValuesCall, context, messageKind, index, rawValues, capacity,
                   countWritten);
};

struct MessageNameCall {
  static constexpr const char* entry = "hostMessageName";
  HostContext context = nullptr;
  uint32_t id = 0;
  int32_t secondKey = 0;
  const void* buffer = nullptr;
  int32_t capacity = 0;
  HOST_CALL_FIELDS(MessageNameCall, context, id, secondKey, buffer, capacity);
};

struct PanelControlCall {
  static constexpr const char* entry = "hostPanelControl";
  HostContext context = nullptr;
  std::u16string panelName;
  std::u16string controlTag;
  int32_t valueKind = 0;
  const void* value = nullptr;
  std::u16string valueText;  // read only for the text kind
  HOST_CALL_FIELDS(PanelControlCall, context, panelName, controlTag, valueKind, value, valueText);
};

struct ObjectSetDataCall {
  static constexpr const char* entry = "hostObjectSetData";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  std::vector<uint8_t> data;  // dataLength bytes
  const void* dataAddress = nullptr;
  int32_t dataLength = 0;
  HOST_CALL_FIELDS(ObjectSetDataCall, context, messageKind, index, data, dataAddress, dataLength);
};

struct ObjectEncodeCall {
  static constexpr const char* entry = "hostObjectEncode";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  std::vector<double> values;  // count values
  int32_t count = 0;
  const void* dataAddress = nullptr;
  int32_t dataLength = 0;
  HOST_CALL_FIELDS(ObjectEncodeCall, context, messageKind, index, values, count, dataAddress,
                   dataLength);
};

struct ObjectEncodeRawCall {
  static constexpr const char* entry = "hostObjectEncodeRaw";
  HostContext context = nullptr;
  int32_t messageKind = 0;
  uint32_t index = 0;
  std::vector<uint64_t> rawValues;  // count values
  int32_t count = 0;
  const void* dataAddress = nullptr;
  int32_t dataLength = 0;
  HOST_CALL_FIELDS(ObjectEncodeRawCall, context, messageKind, index, rawValues, count, dataAddress,
                   dataLength);
};

// A call of an entry the module stores but must never call; its entry name is
// "hostEntry" and the offset in hex, e.g. "hostEntry2C".
struct UnusedEntryCall {
  static constexpr const char* entry = "hostEntry";
  HostContext context = nullptr;
  int offset = 0;  // in the 32-bit table
  HOST_CALL_FIELDS(UnusedEntryCall, context, offset);
};

#undef HOST_CALL_FIELDS

// One call struct per entry of the table's list, named after its stem (ValueAccessCall for
// hostValueAccess), and one for the entries that must never be called.
#define VEXLO_HOST_CALL_TYPE(slot, member, Stem) Stem##Call,
using RecordedCall = std::variant<VEXLO_HOST_ENTRIES(VEXLO_HOST_CALL_TYPE) UnusedEntryCall>;
#undef VEXLO_HOST_CALL_TYPE

// Each call struct records under its entry's name in the table.
constexpr bool sameText(const char* a, const char* b) {
  return *a == *b && (*a == '\0' || sameText(a + 1, b + 1));
}
#define VEXLO_ASSERT_CALL_ENTRY(slot, member, Stem) \
  static_assert(sameText(Stem##Call::entry, #member), #Stem "Call records " #member);
VEXLO_HOST_ENTRIES(VEXLO_ASSERT_CALL_ENTRY)
#undef VEXLO_ASSERT_CALL_ENTRY

// The entry's name, as in the host table ("hostPrint", "hostEntry2C").
std::string entryOf(const RecordedCall& call);
HostContext contextOf(const RecordedCall& call);
