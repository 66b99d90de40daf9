// How the trace lines of the host entries show their arguments.
#pragma once

#include <cstdint>
#include <string>

#include "core/project.h"

// printf into a string of at most 511 bytes.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// "2042 DB_Trigger_Velmo", or the bare number for an index that names nothing.
std::string describeIndex(ProjectDatabase& db, uint32_t index);
// "1000 (HS CAN)", or the bare number for an index that names no network.
std::string describeNetwork(ProjectDatabase& db, int32_t network);

// "[1, 2.5, ...]" of at most 64 values; "null" for a null pointer.
std::string listDoubles(const double* values, int count);
std::string listRaws(const uint64_t* raws, int count);
