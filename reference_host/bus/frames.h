// Frames on the project's networks: what the module sends goes into the transmission log, what
// the host receives updates the messages that listen for it.
#pragma once

#include <cstdint>

#include "bus/candump.h"
#include "project/project_database.h"

// A message that `entry` sends at `micros` (wall clock): the frames that carry it on its network
// (live/live_bus.h) go into the transmission log and to the network's socketcand peers. 1 when
// sent; 0 with a note when the network or the length is not one the project can carry.
int32_t sendFrame(ProjectDatabase& db, const char* entry, int64_t micros, int32_t network,
                  uint32_t id, uint32_t flags, const uint8_t* data, int32_t length);

// A received frame: the database messages and message objects of its network, identifier and
// identifier format take its bytes (cut to their capacity) as their current data.
void receiveFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                  const uint8_t* data, int32_t length);

// The record flags of a logged frame: VEXLO_FLAG_EXTENDED_ID for 8 identifier digits,
// VEXLO_FLAG_LONG_FORMAT for CAN FD, as a frame received on the bus carries them.
uint32_t recordFlagsOf(const CandumpFrame& frame);
