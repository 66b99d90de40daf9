#pragma once

#include <cstdint>

namespace vexlo {

// Turns one received message into the records of the message handlers and calls them.
void dispatchMessage(int32_t network, uint32_t id, int64_t hostValue64, int32_t hostValue32,
                     int32_t dataLength, uint32_t flags, const uint8_t* data);

}  // namespace vexlo
