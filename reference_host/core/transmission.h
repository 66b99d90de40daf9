// Messages on the project's networks: what the module sends goes to the outputs, what the host
// receives updates the messages that listen for it.
#pragma once

#include <cstdint>

#include "core/host_core.h"

// A message that `entry` sends on a network: to the outputs, stamped on the host's clock, and
// decoded while tracing or decoding. 1 when sent; 0 with a note when the network or the length is
// not one the project can carry. Called with the host's lock held.
int32_t sendMessage(HostCore& core, const char* entry, int32_t network, uint32_t id, uint32_t flags,
                    const uint8_t* data, int32_t length);

// A received frame: the database messages and message objects of its network, identifier and
// identifier format take its bytes (cut to their capacity) as their current data. Called with the
// host's lock held.
void receiveFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                  const uint8_t* data, int32_t length);
