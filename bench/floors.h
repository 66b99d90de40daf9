// The least work each benchmarked operation must do, written plainly and compiled apart from
// the benchmarks, so that the compiler cannot fold it into the measuring loop.
#pragma once

#include <atomic>
#include <cstdint>

#include "vexlo/catalogue.h"
#include "vexlo/entry_points.h"

// Clears Data and DataShadow of a MessageRecord, copies 8 bytes, calls userMessage indirectly.
void floorShortMessage(int32_t network, uint32_t id, int64_t hostValue64, int32_t hostValue32,
                       int32_t dataLength, uint32_t flags, const uint8_t* data);
// Also clears a LongMessageRecord, copies all bytes into it and calls userLongMessage
// indirectly.
void floorLongMessage(int32_t network, uint32_t id, int64_t hostValue64, int32_t hostValue32,
                      int32_t dataLength, uint32_t flags, const uint8_t* data);

// One relaxed load and a compare in front of userProcessMs; non-zero drops the event.
extern std::atomic<uint32_t> floorDeadline;
void floorProcessMs(int32_t value);

// Formatting into a buffer of 1024 bytes, nothing else.
int floorPrintf(const char* format, ...);

// The same host read as getValueText, then a table-driven decode of the hex digits.
int32_t floorHexDecode(ObjectIndex object, uint8_t* out);
// A table-driven encode of `count` bytes into a text area, then the same host write as
// setValueText.
int32_t floorHexEncode(ObjectIndex object, const uint8_t* data, int32_t count);

// The three host calls of DB_Trigger_Velmo_Init + _Transmit with the copies between them.
int32_t floorDbInitTransmit(DB_Trigger_Velmo* record);

// motohawk.dbc's ExampleMessage decoded by hand from its 8 bytes: Temperature (Motorola, 12 bits
// signed, 0.01 + 250), AverageRadius (Motorola, 6 bits, 0.1) and Enable (1 bit), raw and
// physical, scaled in exact decimal as the reference host's codec scales.
void floorDecodeExampleMessage(const uint8_t* data, uint64_t* raws, double* physicals);
