/*
 * Carries frames between the project database and the networks. Sending finds the network, checks
 * the length, transmits and then notes the frame in the database; a refused frame only leaves a
 * console note. Receiving copies the data into every message that forEachReceivingMessage yields.
 */
#include "bus/frames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/console.h"
#include "database/frame_decoding.h"
#include "live/live_bus.h"
#include "vexlo/records.h"

int32_t sendFrame(ProjectDatabase& db, const char* entry, int64_t micros, int32_t network,
                  uint32_t id, uint32_t flags, const uint8_t* data, int32_t length) {
  HostObject* object = findNetwork(db, network);
  if (object == nullptr) {
    consoleNote(std::string(entry) + ": no network has index " + std::to_string(network) +
                "; nothing sent");
    return 0;
  }
  if (length < 0 || length > VEXLO_LONG_DATA_SIZE || (length > 0 && data == nullptr)) {
    consoleNote(std::string(entry) + ": data length " + std::to_string(length) +
                " is outside 0 to " + std::to_string(VEXLO_LONG_DATA_SIZE) + "; nothing sent");
    return 0;
  }
  // Either the flag or the identifier itself makes the frame extended; noteSentFrame still gets
  // the flags as passed.
  bool extended = (flags & VEXLO_FLAG_EXTENDED_ID) != 0 || isExtendedId(id);
  transmitOnNetwork(network, object->name, id, extended, (flags & VEXLO_FLAG_LONG_FORMAT) != 0,
                    data, length, micros);
  noteSentFrame(db, network, id, flags, data, length);
  return 1;
}

void receiveFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                  const uint8_t* data, int32_t length) {
  forEachReceivingMessage(db, network, id, flags, [&](HostObject& message) {
    // Clamped to 0 and the message's capacity: 12 bytes for a capacity of 8 copy 8.
    int32_t copied = std::min<int32_t>(std::max<int32_t>(length, 0), message.capacity);
    // Cleared first, so that a shorter frame leaves no bytes of the previous one behind.
    std::fill(message.data.begin(), message.data.end(), 0);
    if (copied) std::memcpy(message.data.data(), data, copied);
    message.dataLength = copied;
  });
}

uint32_t recordFlagsOf(const CandumpFrame& frame) {
  uint32_t flags = 0;
  if (frame.extended) flags |= VEXLO_FLAG_EXTENDED_ID;
  if (frame.fd) flags |= VEXLO_FLAG_LONG_FORMAT;
  return flags;
}
