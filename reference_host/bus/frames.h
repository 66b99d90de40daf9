// Frames on the project's networks: what the module sends goes into the transmission log, what
// the host receives updates the messages that listen for it.
#pragma once

#include <cstdint>

#include "project/project_database.h"

// One frame that `entry` sends at `micros` (wall clock): a candump line in the transmission log,
// on the interface of its network. 1 when sent; 0 with a note when the network or the length is
// not one the project can carry.
int32_t sendFrame(ProjectDatabase& db, const char* entry, int64_t micros, int32_t network,
                  uint32_t id, uint32_t flags, const uint8_t* data, int32_t length);

// A received frame: the database messages and message objects of its network, identifier and
// identifier format take its bytes (cut to their capacity) as their current data.
void receiveFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                  const uint8_t* data, int32_t length);
