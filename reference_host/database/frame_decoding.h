// Frames of project database messages shown decoded: trace lines, and the --decode log with one
// line per known received frame, "seconds interface message signal=value [unit] ...".
#pragma once

#include <cstdint>
#include <string>

#include "database/project_file.h"
#include "project/project_database.h"

// Opens (truncates) the decode log; "-" is standard output.
bool openDecodeLog(const std::string& path, std::string& error);

// "Temperature=250.5 degK Enable=1 \"Enabled\"": the signals that the bytes select, with units and
// value-table names.
std::string decodedSignalsText(const DatabaseMessage& message, const uint8_t* data, int length);

// A frame the host received (`micros` as logged) or sent: every database message of its network
// and identifier, decoded into the trace when tracing, and a received one into the decode log.
// Called with the host's lock held.
void noteReceivedFrame(ProjectDatabase& db, int64_t micros, int32_t network, uint32_t id,
                       uint32_t flags, const uint8_t* data, int32_t length);
void noteSentFrame(ProjectDatabase& db, int32_t network, uint32_t id, uint32_t flags,
                   const uint8_t* data, int32_t length);
