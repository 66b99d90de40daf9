// Signals of a project database in a message's bytes: Intel and Motorola byte order, signed and
// unsigned, IEEE float, factor and offset, multiplexing.
#pragma once

#include <cstdint>

#include "database/project_file.h"

// A signal's raw value as the host hands it to the module: its bits, sign-extended to 64 bits for
// a signed integer signal, the IEEE bit pattern for a float signal.
uint64_t decodeRaw(const DatabaseSignal& signal, const uint8_t* data, int dataLength);
double physicalOfRaw(const DatabaseSignal& signal, uint64_t raw);
// The signal's low `length` bits of `raw` into the bytes; bits beyond dataLength are not written.
void encodeRaw(const DatabaseSignal& signal, uint64_t raw, uint8_t* data, int dataLength);
// The raw value whose physical value is nearest `value`, saturated to the signal's range.
uint64_t rawOfPhysical(const DatabaseSignal& signal, double value);

// Whether each signal is decoded from these bytes: a multiplexed signal only while its
// multiplexer is and holds one of its values. `active` has one element per signal.
void activeSignals(const DatabaseMessage& message, const uint8_t* data, int dataLength,
                   bool* active);

// Every signal of the message at once, inactive ones as 0: what a load of the message gives.
void decodeMessage(const DatabaseMessage& message, const uint8_t* data, int dataLength,
                   uint64_t* raws, double* physicals);
// Encodes `count` values (signal order) into the bytes: multiplexers first, then the signals that
// their new values select; the others keep their bits. Either array may be null.
void encodeMessage(const DatabaseMessage& message, const double* physicals, const uint64_t* raws,
                   int count, uint8_t* data, int dataLength);
