#include "vexlo/message_transmit.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "host/host_services.h"
#include "host/name_buffer.h"
#include "platform/platform.h"

namespace vexlo {
void* (*messageNameAllocate)(size_t count, size_t size) = std::calloc;
}  // namespace vexlo

using vexlo::hostContext;
using vexlo::hostServices;
using vexlo::messageNameAllocate;

namespace {

// Both layouts begin with VEXLO_MESSAGE_FIELDS, so the fields before Data lie at MessageRecord's
// offsets in either.
template <typename Field>
Field fieldAt(const void* record, size_t offset) {
  Field value;
  std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
  return value;
}

int32_t transmitRecord(const void* record, uint32_t addedFlags) {
  if (hostServices.hostTransmitMessage == nullptr) return 0;
  const uint32_t id = fieldAt<uint32_t>(record, offsetof(MessageRecord, Id));
  uint32_t flags = fieldAt<uint32_t>(record, offsetof(MessageRecord, Flags)) | addedFlags;
  if (isExtendedId(id)) flags |= VEXLO_FLAG_EXTENDED_ID;
  const auto* data = static_cast<const uint8_t*>(record) + offsetof(MessageRecord, Data);
  return hostServices.hostTransmitMessage(
      hostContext, fieldAt<int32_t>(record, offsetof(MessageRecord, Network)), id,
      fieldAt<int32_t>(record, offsetof(MessageRecord, DataLength)), flags, data);
}

// Names are looked up by the identifier's extended part alone, mask switch or not.
uint32_t normalisedId(uint32_t id) {
  return isExtendedId(id) ? id & VEXLO_EXTENDED_ID_MASK : id;
}

}  // namespace

int transmitLongFormat(const void* record, int option) {
  uint32_t added = VEXLO_FLAG_LONG_FORMAT;
  if (option != 0) added |= VEXLO_FLAG_OPTION;
  return transmitRecord(record, added);
}

int32_t transmitMessage(const MessageRecord* record) {
  return transmitRecord(record, 0);
}

int32_t transmitLongMessage(const LongMessageRecord* record) {
  return transmitRecord(record, 0);
}

int32_t getMessageName(uint32_t id, int32_t secondKey, char* buffer, int capacity) {
  // Without room for a terminator no name can be returned; the host is not asked.
  if (capacity <= 0 || hostServices.hostMessageName == nullptr) return 0;
  // Zeroed, so that a host that writes nothing leaves an empty name rather than heap contents.
  auto* name = static_cast<VexloWChar*>(messageNameAllocate(capacity, sizeof(VexloWChar)));
  if (name == nullptr) return 0;
  int32_t result = 0;
  if (hostServices.hostMessageName(hostContext, normalisedId(id), secondKey, name, capacity) != 0) {
    const int units = platformWideLengthBounded(name, capacity);
    const int bytes = units < capacity ? platformWideToAnsi(name, units, nullptr, 0) : capacity;
    // A name that the host left unterminated, or that needs more than capacity bytes with its
    // terminator, is not returned at all: the caller's buffer stays untouched.
    if (bytes < capacity) {
      platformWideToAnsi(name, units, buffer, bytes);
      buffer[bytes] = 0;
      result = 1;
    }
  }
  std::free(name);
  return result;
}

int32_t getMessageNameW(uint32_t id, int32_t secondKey, VexloWChar* buffer, int32_t capacity) {
  if (hostServices.hostMessageName == nullptr) return 0;
  return hostServices.hostMessageName(hostContext, normalisedId(id), secondKey, buffer, capacity);
}
