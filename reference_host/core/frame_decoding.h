// Frames of project database messages shown decoded, in the trace and through HostOutputs::decoded.
#pragma once

#include <cstdint>
#include <string>

#include "core/host_core.h"
#include "database/project_file.h"

// "Temperature=250.5 degK Enable=1 \"Enabled\"": the signals that the bytes select, with units and
// value-table names.
std::string decodedSignalsText(const DatabaseMessage& message, const uint8_t* data, int length);

// A frame the host received or sent at `micros`: every database message of its network and
// identifier, decoded into the trace while tracing and to the outputs while decoding. Called with
// the host's lock held.
void noteDecodedFrame(HostCore& core, bool sent, int64_t micros, int32_t network, uint32_t id,
                      uint32_t flags, const uint8_t* data, int32_t length);
