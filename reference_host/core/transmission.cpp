/*
 * Carries frames in both directions: sendMessage checks a frame, hands it to the outputs and then
 * to the decoder, while receiveFrame copies a frame's bytes into the project messages that match
 * it.
 */
#include "core/transmission.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/frame_decoding.h"
#include "vexlo/records.h"

int32_t sendMessage(HostCore& core, const char* entry, int32_t network, uint32_t id, uint32_t flags,
                    const uint8_t* data, int32_t length) {
  HostObject* object = findNetwork(core.db, network);
  if (object == nullptr) {
    noteOnce(core, std::string(entry) + ": no network has index " + std::to_string(network) +
                       "; nothing sent");
    return 0;
  }
  // Null data is accepted with length 0 alone, as a frame without bytes.
  if (length < 0 || length > VEXLO_LONG_DATA_SIZE || (length > 0 && data == nullptr)) {
    noteOnce(core, std::string(entry) + ": data length " + std::to_string(length) +
                       " is outside 0 to " + std::to_string(VEXLO_LONG_DATA_SIZE) +
                       "; nothing sent");
    return 0;
  }
  SentMessage message;
  message.network = object;
  message.id = id;
  message.flags = flags;
  message.data = data;
  message.length = length;
  // Read once, so that the output and the decoded frame carry the same time.
  message.micros = core.clock.nowMicros();
  core.outputs.transmit(message);
  noteDecodedFrame(core, true, message.micros, network, id, flags, data, length);
  return 1;
}

void receiveFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                  const uint8_t* data, int32_t length) {
  forEachReceivingMessage(db, network, id, flags, [&](HostObject& message) {
    int32_t copied = std::min<int32_t>(std::max<int32_t>(length, 0), message.capacity);
    // Cleared first so that a short frame leaves no older bytes behind: 8 bytes into a capacity of
    // 16 leave bytes 8 to 15 at 0.
    std::fill(message.data.begin(), message.data.end(), 0);
    if (copied) std::memcpy(message.data.data(), data, copied);
    message.dataLength = copied;
  });
}
